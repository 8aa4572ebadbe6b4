// What a port came to, from its open to a search's answer: one list, each
// outcome with its JSON name, its reason in the operator's words and what
// to do. The enum here and every name and text (core/port_diagnosis.h) are
// drawn from it.
#pragma once

#include <cstdint>

namespace talonar::core {

// How an open ends: X(outcome, JSON name, reason, what to do). "{speed}"
// stands for the speed asked for, "{variable}" for the port's TALONAR_COMn
// as this system's shell writes it. What to do follows the reason in
// brackets. Permission's depends on who may open the device, so it is
// looked up (texts::JoinGroupAdvice and the others), not listed.
#define TALONAR_OPEN_OUTCOMES(X)                                                                      \
    X(Opened, "opened", "", "")                                                                       \
    X(Unmapped, "unmapped", "нет устройства для этого порта", "задайте путь устройства в {variable}") \
    X(Missing, "missing", "устройство не найдено", "")                                                \
    X(Permission, "permission", "нет доступа", "")                                                    \
    X(Busy, "busy", "порт занят другой программой", "")                                               \
    X(NotAPort, "not_a_port", "устройство не является последовательным портом", "")                   \
    X(Speed, "speed", "скорость {speed} бод не устанавливается", "")                                  \
    X(Other, "other", "ошибка системы", "")

// What a search adds once the device opened: whether the registrar
// answered. What to do follows the reason after a colon.
#define TALONAR_ANSWER_OUTCOMES(X)                                                                    \
    X(Found, "found", "", "")                                                                         \
    X(Silent, "silent", "устройство есть, но молчит на всех скоростях",                               \
      "проверьте кабель и питание регистратора")                                                      \
    X(Noise, "noise", "приходят помехи, целого ответа нет",                                           \
      "вероятно, регистратор на другой скорости или это другое устройство")

enum class PortOutcome : std::uint8_t {
#define TALONAR_PORT_OUTCOME_ENUM(outcome, name, reason, advice) outcome,
    TALONAR_OPEN_OUTCOMES(TALONAR_PORT_OUTCOME_ENUM) TALONAR_ANSWER_OUTCOMES(TALONAR_PORT_OUTCOME_ENUM)
#undef TALONAR_PORT_OUTCOME_ENUM
};

}  // namespace talonar::core
