/*
 * OleInitialize runs on the first call only; each later call answers that first result.
 */
#include "framework/ole_init.h"

#include <ole2.h>

#include <cstdlib>

namespace {

void Uninitialise() { OleUninitialize(); }

}  // namespace

BOOL AfxOleInit() {
  static const BOOL started = [] {
    if (FAILED(OleInitialize(nullptr))) return FALSE;
    std::atexit(Uninitialise);
    return TRUE;
  }();
  return started;
}
