// Processes: WinExec and CreateProcessA over posix_spawn, process handles
// that are signalled when the program ends, and the tool-help snapshot of
// the processes running on this computer.
//
// SUITE_PROCESS_SCOPE limits the snapshot to one scope: the calling process
// and those whose environment carries the same value (the programs a test
// started, and theirs), so that two test runs on one computer never see
// each other's stack servers.  Unset, the snapshot shows every process.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kernel.h"
#include "program_search.h"
#include "tlhelp32.h"
#include "winbase_process.h"

extern char** environ;

namespace suite::kernel {
namespace {

// Splits a Windows command line: blanks separate words, double quotes
// group, a backslash before a quote escapes it.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      word += '"';
      ++i;
      inWord = true;
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// Starts argv[0] (looked up on PATH when it holds no slash).  Returns the
// pid, or -1 with the Windows error in `error`.
pid_t Spawn(const std::vector<std::string>& words, const char* directory, DWORD* error) {
  if (words.empty()) {
    *error = ERROR_FILE_NOT_FOUND;
    return -1;
  }
  const std::string program = FindProgram(words[0]);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  if (!program.empty()) argv[0] = const_cast<char*>(program.c_str());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (directory && *directory) posix_spawn_file_actions_addchdir_np(&actions, directory);
  pid_t pid = -1;
  const int rc = words[0].find('/') == std::string::npos
                     ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                     : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *error = rc == ENOENT ? ERROR_FILE_NOT_FOUND : rc == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_BAD_FORMAT;
    return -1;
  }
  return pid;
}

class ProcessObject final : public KObject {
 public:
  explicit ProcessObject(pid_t pid) : pid_(pid) {}
  bool IsSignaled(ThreadRec*) const override { return exited_; }
  pid_t Pid() const { return pid_; }
  DWORD ExitCode() const { return exited_ ? exitCode_ : STILL_ACTIVE; }
  void Exited(DWORD code) {
    exitCode_ = code;
    exited_ = true;
    SignalChanged();
  }

 private:
  pid_t pid_;
  bool exited_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
};

DWORD ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 0xC0000000u | static_cast<DWORD>(WTERMSIG(status));
  return 1;
}

struct Watch {
  std::shared_ptr<ProcessObject> process;
};

// Waits for the child outside the layer: while the program runs, this
// thread counts as running, so virtual time does not pass it by.
DWORD WINAPI WatchProcess(LPVOID parameter) {
  std::unique_ptr<Watch> watch(static_cast<Watch*>(parameter));
  int status = 0;
  while (waitpid(watch->process->Pid(), &status, 0) < 0 && errno == EINTR) {
  }
  Guard lock(Lock());
  watch->process->Exited(ExitCodeOf(status));
  return 0;
}

class Snapshot final : public KObject {
 public:
  bool IsSignaled(ThreadRec*) const override { return false; }
  std::vector<PROCESSENTRY32> entries;
  size_t next = 0;
};

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool IsZombie(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("State:", 0) == 0) return line.find('Z') != std::string::npos;
  return false;
}

// Whether the process started with SUITE_PROCESS_SCOPE=<scope>.
bool InScope(pid_t pid, const std::string& scope) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string wanted = "SUITE_PROCESS_SCOPE=" + scope;
  std::string entry;
  while (std::getline(in, entry, '\0'))
    if (entry == wanted) return true;
  return false;
}

PROCESSENTRY32 EntryOf(pid_t pid) {
  PROCESSENTRY32 e{};
  e.dwSize = sizeof e;
  e.th32ProcessID = static_cast<DWORD>(pid);
  e.cntUsage = 1;
  e.pcPriClassBase = 8;
  const std::string dir = "/proc/" + std::to_string(pid);
  std::error_code ec;
  std::string name = std::filesystem::read_symlink(dir + "/exe", ec).filename().string();
  if (ec || name.empty()) name = ReadFirstLine(dir + "/comm");
  std::strncpy(e.szExeFile, name.c_str(), sizeof e.szExeFile - 1);
  std::ifstream status(dir + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("PPid:", 0) == 0) e.th32ParentProcessID = static_cast<DWORD>(std::stoul(line.substr(5)));
    if (line.rfind("Threads:", 0) == 0) e.cntThreads = static_cast<DWORD>(std::stoul(line.substr(8)));
  }
  return e;
}

BOOL Step(HANDLE handle, LPPROCESSENTRY32 entry, bool first) {
  auto snapshot = ResolveAs<Snapshot>(handle);
  if (!snapshot || !entry || entry->dwSize < sizeof(PROCESSENTRY32)) {
    SetLastError(snapshot ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (first) snapshot->next = 0;
  if (snapshot->next >= snapshot->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *entry = snapshot->entries[snapshot->next++];
  return TRUE;
}

}  // namespace
}  // namespace suite::kernel

using namespace suite::kernel;

extern "C" {

UINT WINAPI WinExec(LPCSTR commandLine, UINT) {
  if (!commandLine) return ERROR_FILE_NOT_FOUND;
  DWORD error = 0;
  const pid_t pid = Spawn(SplitCommandLine(commandLine), nullptr, &error);
  if (pid < 0) return error;
  // Nobody waits for a program started this way: reap it when it ends,
  // outside the clock's count.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 33;
}

BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL, DWORD, LPVOID, LPCSTR currentDirectory, LPSTARTUPINFOA,
                           LPPROCESS_INFORMATION info) {
  std::vector<std::string> words = SplitCommandLine(commandLine ? commandLine : "");
  if (applicationName && *applicationName) {
    if (words.empty())
      words.push_back(applicationName);
    else
      words[0] = applicationName;  // run the program named, with the rest of the command line
  }
  DWORD error = 0;
  const pid_t pid = Spawn(words, currentDirectory, &error);
  if (pid < 0) {
    SetLastError(error);
    return FALSE;
  }
  auto process = std::make_shared<ProcessObject>(pid);
  HANDLE watcher = CreateThread(nullptr, 0, WatchProcess, new Watch{process}, 0, nullptr);
  if (info) {
    info->hProcess = NewHandle(process);
    info->hThread = watcher;
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = GetThreadId(watcher);
  } else {
    CloseHandle(watcher);
  }
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto p = ResolveAs<ProcessObject>(process);
  if (!p || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Guard lock(Lock());
  *exitCode = p->ExitCode();
  return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE process, UINT) {
  auto p = ResolveAs<ProcessObject>(process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return kill(p->Pid(), SIGKILL) == 0 || errno == ESRCH;
}

DWORD WINAPI GetProcessId(HANDLE process) {
  auto p = ResolveAs<ProcessObject>(process);
  return p ? static_cast<DWORD>(p->Pid()) : 0;
}

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  auto snapshot = std::make_shared<Snapshot>();
  const char* scope = std::getenv("SUITE_PROCESS_SCOPE");
  if (DIR* proc = opendir("/proc")) {
    while (dirent* d = readdir(proc)) {
      char* end = nullptr;
      const long number = std::strtol(d->d_name, &end, 10);
      const auto pid = static_cast<pid_t>(number);
      if (*end != '\0' || number <= 0) continue;
      if (scope && *scope && pid != getpid() && !InScope(pid, scope)) continue;
      // A process that has ended but is not yet reaped is not running.
      if (!IsZombie(pid)) snapshot->entries.push_back(EntryOf(pid));
    }
    closedir(proc);
  }
  return NewHandle(snapshot);
}

BOOL WINAPI Process32First(HANDLE snapshot, LPPROCESSENTRY32 entry) { return Step(snapshot, entry, true); }
BOOL WINAPI Process32Next(HANDLE snapshot, LPPROCESSENTRY32 entry) { return Step(snapshot, entry, false); }

}  // extern "C"
