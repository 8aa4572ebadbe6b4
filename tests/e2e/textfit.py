"""Is every text on the screen shown whole? For each label, check box, push
button and page tab, the width its text needs in the form's font (measured
with FreeType through Pillow) must fit the box the accessibility tree gives
for it, and the screenshot must show ink where the text's last letter
belongs (so the measure is the one the screen uses). Edit boxes: the box of
their last character, as the accessibility tree reports it, lies inside them.
"""
import subprocess

from PIL import ImageFont

# The form's font: Liberation Sans at 11 pixels.
FONT_FAMILY = "Liberation Sans"
FONT_PIXELS = 11
# Room a push button or a tab keeps between its frame and its text.
FRAME_ROOM = 4
# Letters drawn with antialiasing may fade out a pixel or two early.
SLACK = 3


def _font(style):
    path = subprocess.run(["fc-match", "-f", "%{file}", "%s:style=%s" % (FONT_FAMILY, style)],
                          capture_output=True, text=True, check=True).stdout
    return ImageFont.truetype(path, FONT_PIXELS)


class TextFit:
    def __init__(self, image):
        self.image = image.convert("L")
        self.fonts = {"regular": _font("Regular"), "bold": _font("Bold")}

    def _ink_columns(self, x, y, w, h, dark_only=False):
        """Columns (relative to x) of the box with a pixel unlike its background."""
        px = self.image.load()
        background = px[x + w - 1, y + h // 2] if w > 0 else 0
        cols = []
        for c in range(max(0, w)):
            for r in range(max(0, h)):
                v = px[x + c, y + r]
                if (v < 110) if dark_only else (abs(v - background) > 40):
                    cols.append(c)
                    break
        return cols

    def _measure(self, text, bold):
        """Where the text's ink ends (widest line) and the height of its lines."""
        font = self.fonts["bold" if bold else "regular"]
        lines = text.split("\n")
        right = max((font.getbbox(line.rstrip())[2] if line.strip() else 0) for line in lines)
        ascent, descent = font.getmetrics()
        return right, len(lines) * (ascent + descent)

    def problems(self, widget):
        """What is cut short in this widget, as readable lines ([] when whole)."""
        if not widget.visible:
            return []
        x, y, w, h = widget.rect
        text = widget.name
        role = widget.role
        if role == "text":
            if widget.char_rects:
                cx, cy, cw, ch = widget.char_rects[-1]
                if cx + cw > x + w or cx < x:
                    return ["edit box %r: its last letter at x %d..%d, the box ends at %d"
                            % (widget.text, cx, cx + cw, x + w)]
            return []
        if role not in ("label", "check box", "push button", "page tab") or not text.strip():
            return []
        if role == "label":
            cols = self._ink_columns(x, y, w, h)
            # Regular, or bold (a heading): the one whose end the screen shows.
            sizes = [self._measure(text, bold) for bold in (False, True)]
            drawn = [sz for sz in sizes if cols and abs(cols[-1] + 1 - sz[0]) <= SLACK]
            if not drawn:
                return ["label %r: ink ends at %s, the whole text would end at %d (bold %d), "
                        "the label is %d wide" % (text, cols[-1] + 1 if cols else None,
                                                  sizes[0][0], sizes[1][0], w)]
            right, height = drawn[0]
            out = []
            if right > w + 1:
                out.append("label %r needs %d px, has %d" % (text, right, w))
            if height > h + 2:
                out.append("label %r needs %d px in height, has %d" % (text, height, h))
            return out
        if role == "check box":
            cols = self._ink_columns(x, y, w, h)
            # The indicator, a gap, then the text.
            start = None
            for a, b in zip(cols, cols[1:]):
                if b - a > 3:
                    start = b
                    break
            right, _ = self._measure(text, False)
            if start is None:
                return ["check box %r: no text on the screen" % text]
            if start + right > w + 1:
                return ["check box %r needs %d px after its box, has %d" % (text, right, w - start)]
            if cols[-1] + 1 < start + right - SLACK:
                return ["check box %r: ink ends at %d, its text at %d"
                        % (text, cols[-1] + 1, start + right)]
            return []
        # Push buttons and tabs draw their text centred between their frames.
        font = self.fonts["regular"]
        left, _, right, _ = font.getbbox(text.strip())
        right -= left
        if right + 2 * FRAME_ROOM > w:
            return ["%s %r needs %d px, has %d" % (role, text, right + 2 * FRAME_ROOM, w)]
        if "enabled" in widget.states:
            cols = self._ink_columns(x + 2, y + 2, w - 4, h - 4, dark_only=True)
            if not cols or cols[-1] - cols[0] + 1 < right - SLACK:
                return ["%s %r: its text %s px wide on the screen, %d in full"
                        % (role, text, cols[-1] - cols[0] + 1 if cols else 0, right)]
        return []
