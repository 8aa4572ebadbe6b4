#!/usr/bin/env python3
"""Writes the seed corpus (fuzz/corpus/<target>/) from the frame examples.

Receiver inputs are segments [command selector, length, bytes...]: the
command code is 32 + selector % 88, bit 7 of the length byte is a line error
before the bytes. See fuzz/checks.h."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def answer(cmd, data, status=b"\x40" * 6, seq=0x21):
    covered = bytes([0x2B + len(data), seq, cmd]) + data + b"\x04" + status + b"\x05"
    s = sum(covered) & 0xFFFF
    return b"\x01" + covered + bytes(0x30 + ((s >> k) & 0xF) for k in (12, 8, 4, 0)) + b"\x03"


def seg(cmd, data, line_error=False):
    assert len(data) < 128
    return bytes([cmd - 32, len(data) | (0x80 if line_error else 0)]) + data


def write(target, name, content):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(content)


typical = answer(76, b"1,1,12345,5000")
receiver = {
    "empty_answer": seg(74, bytes.fromhex("012B224A04404040404040053032323003")),
    "answer_0_1": seg(76, bytes.fromhex("012E234C302C31044040404040400530323B3303")),
    "typical_status": seg(76, typical),
    "nothing": seg(76, b""),
    "nak": seg(53, b"\x15"),
    "nak_then_etx": seg(53, b"\x15\x03"),
    "late_etx": seg(76, typical[:-1]) + seg(74, b"\x03"),
    "split_over_waits": seg(76, typical[:9]) + seg(76, typical[9:]),
    "bytes_before_soh": seg(74, b"\x7f\x00abc" + answer(74, b"")),
    "soh_inside_frame": seg(76, typical[:7] + typical),
    "control_bytes_in_data": seg(107, answer(107, b"a\x04b\x05c\x00d")),
    "bad_tail": seg(74, answer(74, b"")[:-1] + b"\x02"),
    "bad_checksum": seg(76, typical[:-2] + b"\x3f\x03"),
    "long_len": seg(76, b"\x01\x8b\x21\x4c" + b"x" * 100),
    "etx_inside_data": seg(76, typical[:8] + b"\x03"),
    "many_fields": seg(76, answer(76, b"," * 30)),
    "code53_full": seg(53, answer(53, b"X" * 95)),
    "code53_short": seg(53, answer(53, b"X12")),
    "code50": seg(50, answer(50, b"12,34")),
    "code62_eight": seg(62, answer(62, b"ABCDEFGH")),
    "code62_ten": seg(62, answer(62, b"ABCDEFGHIJ")),
    "code90_blanks": seg(90, answer(90, b"AB CD" + b" " * 30)),
    "status_all_bits": seg(74, answer(74, b"", status=b"\xff" * 6)),
    "line_error": seg(76, typical[:10]) + seg(76, typical[10:], line_error=True),
}
for name, content in receiver.items():
    write("receiver", name, content)


def frame(seq, cmd, text):
    return b"\x00" + bytes([seq]) + struct.pack("<i", cmd) + text


def total(letter, amount, text):
    return b"\x01" + letter + struct.pack("<d", amount) + text


def execute(cmd, text):
    return b"\x02" + struct.pack("<i", cmd) + text


texts = {
    "frame_39_seq1": frame(1, 39, b""),
    "frame_74_x_seq2": frame(2, 74, b"X"),
    "frame_seq255": frame(255, 76, b"T"),
    "frame_85": frame(7, 53, b"A" * 85),
    "frame_90": frame(7, 53, b"A" * 90),
    "frame_control": frame(3, 54, b"\x01\x03\x15\xff"),
    "total_plain": total(b"P", 12.5, b""),
    "total_text": total(b"C", 1234.565, b"\xcf\xee\xea\xf3\xef\xea\xe0"),
    "total_nan": total(b"P", float("nan"), b""),
    "total_inf": total(b"P", float("inf"), b""),
    "total_minus_inf": total(b"N", float("-inf"), b""),
    "total_huge": total(b"P", 1e300, b""),
    "total_max": total(b"P", -1.7976931348623157e308, b""),
    "total_tiny": total(b"P", 5e-324, b""),
    "total_text_83": total(b"P", 0.0, b"t" * 83),
    "total_text_80": total(b"P", 99.99, b"t" * 80),
    "total_no_letter": total(b"\x00", 1.0, b"x"),
    "execute_85": execute(42, b"d" * 85),
    "execute_86": execute(42, b"d" * 86),
    "execute_code_high": execute(0x12345678, b"X"),
}
for name, content in texts.items():
    write("data_texts", name, content)

numbers = ["0.00", "0.05", "0.50", "1.50", "", "12,50", " +1.5e3 ", ".", "1e", "e5", "-.e+",
           "1e999", "-1e-400", "1e-310", "\t7\t", "12.50x", "1.7976931348623157e308",
           "0.0000000000000000000000001e330"]
for i, text in enumerate(numbers):
    write("number_convert", "n%02d" % i, text.encode())
