/*
 * Whole-table stages take the overlap pass's threads, or one when serial.
 */
#include "readranges.h"

#include "ovlpass.h"

namespace {
bool g_serial_stages = false;
}

int StageThreads() { return g_serial_stages ? 1 : OverlapPassThreads(); }
void SetStagesSerial(bool serial) { g_serial_stages = serial; }
