// Sends one batch of transfer reports with the direct download's own reporter, so that the
// agent server stand-in is checked against the bytes the launcher really sends.
// Usage: report_sender.exe PORT JOB RECEIVED URLS [JOB RECEIVED URLS...]
// Ends with 0 once the exchange is over and nothing stayed queued (bounded: 20 s).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/netcore_harness.h"
#include "transfer/platform_reporter.h"

int main(int argc, char** argv) {
  if (argc < 5 || (argc - 2) % 3 != 0) {
    std::fprintf(stderr, "usage: report_sender PORT JOB RECEIVED URLS [JOB RECEIVED URLS...]\n");
    return 2;
  }
  NetcoreHarness net;
  if (!net.Started()) return 1;
  std::vector<ReportRecord> records((argc - 2) / 3);
  for (size_t i = 0; i < records.size(); ++i) {
    char** field = argv + 2 + 3 * i;
    FillReportRecord(&records[i], field[0], field[2], std::strtoll(field[1], nullptr, 10));
  }
  CPlatFormReporter reporter("127.0.0.1", static_cast<uint16_t>(std::atoi(argv[1])));
  ReportBatch batch{static_cast<int32_t>(records.size()), records.data()};
  reporter.Report(&batch);
  bool over = net.PumpUntil([&] { return !reporter.HasConnection(); }, 20000);
  if (!over || reporter.QueuedBatches() != 0) {
    std::fprintf(stderr, "report_sender: the report did not go out\n");
    return 1;
  }
  return 0;
}
