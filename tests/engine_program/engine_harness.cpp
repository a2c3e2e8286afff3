/*
 * Runs a copy of the engine program and talks to it over loopback TCP. EngineProcess starts the
 * copy in EngineFolder with a port and options. EngineClient connects and sends framed engine
 * messages, while a reader thread splits incoming bytes into frames and appends them to a list
 * under a mutex. WaitFor, Received and WaitClosed read that list under the same mutex and wake on
 * the condition variable, which is signalled for each new frame and at the end of the stream.
 */
#include "tests/engine_program/engine_harness.h"

#include <chrono>

#include "netcore/framing.h"
#include "tests/transfer/test_files.h"

// The folder is prepared once per process and cached; the copy overwrites any older one. Failures
// to create the folder or copy the file are not checked, so a failed copy surfaces as StartError.
std::string EngineFolder() {
  static std::string folder;
  if (!folder.empty()) return folder;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  folder = std::string(temp) + "qzt_engine_program\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  CopyFileA((TestProgramFolder() + "..\\engine\\QZTDownloadV32.exe").c_str(), (folder + "QZTDownloadV32.exe").c_str(),
            FALSE);
  return folder;
}

EngineProcess::EngineProcess(uint16_t port, const std::vector<std::string>& options) {
  // Quoting keeps a temporary folder path with spaces as one argument; options are appended as
  // given, separated by spaces.
  std::string command = "\"" + EngineFolder() + "QZTDownloadV32.exe\" --port=" + std::to_string(port);
  for (const std::string& o : options) command += " " + o;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The engine runs with EngineFolder as its current directory. On failure process_ stays null, so
  // Started is false and Kill and the destructor do nothing.
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, EngineFolder().c_str(), &startup, &info)) {
    startError_ = GetLastError();
    return;
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
}

EngineProcess::~EngineProcess() {
  Kill();
  if (process_) CloseHandle(process_);
}

void EngineProcess::Kill() {
  if (!process_) return;
  // Exit code 9 marks a killed run; the wait of up to 10 s lets the process end before its handle
  // is used or closed.
  TerminateProcess(process_, 9);
  WaitForSingleObject(process_, 10000);
}

bool EngineProcess::WaitExit(unsigned ms, DWORD* code) {
  if (!process_ || WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return false;
  GetExitCodeProcess(process_, code);
  return true;
}

EngineClient::~EngineClient() { Close(); }

bool EngineClient::Connect(uint16_t port, unsigned ms) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Retries every 50 ms, and a ms of 0 still makes one attempt; for example, ms = 1000 allows 21
  // attempts.
  for (unsigned waited = 0; waited <= ms; waited += 50) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      socket_ = s;
      // The reader starts only after socket_ is set, because it selects and receives on it.
      reader_ = std::thread([this] { ReadLoop(); });
      return true;
    }
    closesocket(s);
    Sleep(50);
  }
  return false;
}

void EngineClient::Close() {
  // The reader stops on its own within a slice: a shutdown does not wake a blocked recv
  // under Wine, and an engine too busy to answer the close must not hold the test.
  stopping_ = true;
  if (socket_ != INVALID_SOCKET) shutdown(socket_, SD_BOTH);
  if (reader_.joinable()) reader_.join();
  // Closing only after the join keeps the reader from using a closed socket.
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

void EngineClient::SendBytes(const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    int n = send(socket_, reinterpret_cast<const char*>(bytes.data()) + at, static_cast<int>(bytes.size() - at), 0);
    // On an error or a closed connection, the rest of the bytes are dropped without notice.
    if (n <= 0) return;
    at += n;
  }
}

void EngineClient::SendMessage(uint16_t command, const std::vector<uint8_t>& payload) {
  SendBytes(nwBuildFramedMessage(kEngineCategory, command, payload.data(), static_cast<uint32_t>(payload.size())));
}

void EngineClient::SendJob(uint32_t jobId, uint32_t mode, const std::vector<nwEngineFile>& files) {
  SendMessage(ENGINE_JOB_MODE, nwEncodeJobMode(mode));
  SendMessage(ENGINE_JOB_HANDLE, nwEncodeJobHandle(jobId));
  SendBytes(nwEncodeFileListMessage({jobId, "job", static_cast<uint32_t>(files.size()), files.data()}));
}

void EngineClient::ReadLoop() {
  std::vector<uint8_t> input;
  char buffer[65536];
  while (!stopping_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    timeval slice{0, 100 * 1000};
    int ready = select(0, &readable, nullptr, nullptr, &slice);
    if (ready == 0) continue;
    // A select error is treated like the end of the stream, as is recv returning 0 when the peer
    // closes.
    int n = ready < 0 ? -1 : recv(socket_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    input.insert(input.end(), buffer, buffer + n);
    size_t at = 0;
    // Takes as many complete frames as the buffer holds; a partial header or payload waits for the
    // next recv. For example, a frame with a 10-byte payload, of which 4 bytes have arrived, stays
    // until 6 more come.
    while (input.size() - at >= kFrameHeaderSize) {
      nwFrameHeader header = nwReadFrameHeader(&input[at]);
      if (input.size() - at - kFrameHeaderSize < header.payloadLength) break;
      std::lock_guard<std::mutex> lock(mutex_);
      all_.push_back({header.command, std::string(input.begin() + at + kFrameHeaderSize,
                                                   input.begin() + at + kFrameHeaderSize + header.payloadLength)});
      // taken_ holds one flag per entry of all_, so WaitFor can skip messages already taken while
      // Received still returns every message.
      taken_.push_back(false);
      changed_.notify_all();
      at += kFrameHeaderSize + header.payloadLength;
    }
    input.erase(input.begin(), input.begin() + at);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Reached on every exit, the stop included, so WaitClosed also returns true after Close.
  closed_ = true;
  changed_.notify_all();
}

bool EngineClient::WaitFor(uint16_t command, unsigned ms, EngineEvent* out) {
  std::unique_lock<std::mutex> lock(mutex_);
  size_t found = 0;
  // Finds the earliest untaken message of the command and leaves found at its index for use after
  // the wait.
  auto available = [&] {
    for (found = 0; found < all_.size(); ++found)
      if (!taken_[found] && all_[found].command == command) return true;
    return false;
  };
  // The predicate is checked before any waiting, so a message that has already arrived is returned
  // at once.
  if (!changed_.wait_for(lock, std::chrono::milliseconds(ms), available)) return false;
  taken_[found] = true;
  if (out) *out = all_[found];
  return true;
}

std::vector<EngineEvent> EngineClient::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return all_;
}

bool EngineClient::WaitClosed(unsigned ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return closed_; });
}
