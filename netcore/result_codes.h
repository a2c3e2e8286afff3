// Result codes of the network core: bit 30 means success, bit 31 failure. Callers test
// one particular error by its low 20 bits, so the area bits of an error never matter.
#pragma once
#include <cstdint>

using vmResult = uint32_t;

constexpr vmResult VM_OK = 0x40000000;
constexpr vmResult CP_OK = 0x40200000;
constexpr vmResult NW_OK = 0x40300000;
constexpr vmResult VM_E_NOINTERFACE = 0x80010001;
constexpr vmResult CP_E_FAIL = 0x80200000;
constexpr vmResult CP_E_NOSOCKET = 0x80210002;
constexpr vmResult CP_E_NOTSOCK = 0x80220004;
constexpr vmResult CP_E_CONNREFUSED = 0x80220005;
constexpr vmResult CP_E_ALREADY = 0x80220006;
constexpr vmResult CP_E_SOCKETEXISTS = 0x80220007;
constexpr vmResult CP_E_NOBUFS = 0x80220008;
constexpr vmResult CP_E_INPROGRESS = 0x80220009;
constexpr vmResult CP_E_WOULDBLOCK = 0x8022000A;
constexpr vmResult NW_E_FAIL = 0x80300000;

inline bool vmSucceeded(vmResult r) { return (r & 0x40000000u) != 0; }

// True when r is a failure whose low 20 bits name the same error as expected.
inline bool vmIsError(vmResult r, vmResult expected) {
  return (r & 0x80000000u) != 0 && (r & 0xFFFFFu) == (expected & 0xFFFFFu);
}
