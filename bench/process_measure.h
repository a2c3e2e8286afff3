// What the benchmarks measure of their own process under Wine.
#pragma once

// Kernel plus user CPU time of this process so far, in seconds.
double CpuSeconds();
// The peak working set so far, in MiB.
double PeakMiB();
