// Real notessync processes against one store: two at once give what the
// same two give one after the other, a run waits for the writer before it
// (or with --no-wait fails at once), and a run killed at any write leaves
// the state before or after it, never one between.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "notesemu/notes_store.h"

namespace {

using notesemu::Database;
using notesemu::Value;

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NOTESSYNC_SANITIZED 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define NOTESSYNC_SANITIZED 1
#endif

class Runs : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::getenv("SUITE_TEST_DIR");
    data_ = dir_ + "/notes.db";
  }
  // Starts notessync with `args` on `data`; stdout and stderr go to
  // dir/name.out and .err.  With a `crashAt` of 0 or more it runs with the
  // crash point, which kills it just before its crashAt-th file write (0:
  // never).
  pid_t Start(const std::string& name, const std::vector<std::string>& args, const std::string& data = {},
              long crashAt = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = ::open((dir_ + "/" + name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open((dir_ + "/" + name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(err, 2);
      if (crashAt >= 0) {
        setenv("LD_PRELOAD", CRASH_POINT_LIBRARY, 1);
        setenv("NOTESSYNC_CRASH_AT", std::to_string(crashAt).c_str(), 1);
      }
      std::vector<std::string> all = {NOTESSYNC_TOOL, "--notes-data", data.empty() ? data_ : data};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }
  // Runs to the end: the exit code, or -SIGNAL when it was killed.
  int Run(const std::string& name, const std::vector<std::string>& args, const std::string& data = {},
          long crashAt = -1) {
    int status = 0;
    waitpid(Start(name, args, data, crashAt), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1000;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Fifty one-contact files.
  std::vector<std::string> Cards() {
    std::vector<std::string> files;
    for (int i = 0; i < 50; ++i) {
      files.push_back(dir_ + "/card" + std::to_string(i) + ".vcf");
      std::ofstream(files.back()) << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Person" << i << ";Pat;;;\r\nTEL;CELL:" << i
                                  << "\r\nEND:VCARD\r\n";
    }
    return files;
  }

  std::string dir_, data_;
};

TEST_F(Runs, TwoImportsAtOnceAddEachContactOnce) {
  std::vector<std::string> args = {"-q", "import", "pb"};
  for (const std::string& f : Cards()) args.push_back(f);
  const pid_t a = Start("a", args), b = Start("b", args);
  EXPECT_EQ(Wait(a), 0) << Read("a.err");
  EXPECT_EQ(Wait(b), 0) << Read("b.err");
  setenv("SUITE_NOTES_DATA", data_.c_str(), 1);
  notesemu::NotesStore store;
  std::map<std::string, int> names;
  for (const std::string& id : store.View(Database::AddressBook, "Contacts")) ++names[store.GetItem(id, "LastName")->texts[0]];
  EXPECT_EQ(names.size(), 50u);
  for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name;
}

TEST_F(Runs, TwoSyncsAtOnceReportEachChangeOnceInAWholeLog) {
  setenv("SUITE_NOTES_DATA", data_.c_str(), 1);
  {
    notesemu::NotesStore store;
    for (int i = 0; i < 40; ++i)
      store.AddDocument(Database::AddressBook,
                        {{"Type", Value::Text("Person")}, {"LastName", Value::Text("P" + std::to_string(i))}});
  }
  const std::string folder = dir_ + "/sync";
  const pid_t a = Start("a", {"sync", "pb", folder}), b = Start("b", {"sync", "pb", folder});
  EXPECT_EQ(Wait(a), 0) << Read("a.err");
  EXPECT_EQ(Wait(b), 0) << Read("b.err");
  // One run saw the forty first-time changes, the other none.
  const std::string outputs = Read("a.out") + Read("b.out");
  EXPECT_NE(outputs.find("40 changes in pb"), std::string::npos) << outputs;
  EXPECT_NE(outputs.find("0 changes in pb"), std::string::npos) << outputs;
  // The log: forty lines numbered 1 to 40, one per document.
  std::ifstream log(folder + "/notes_pb_change.log");
  std::set<std::string> ids;
  int number = 0;
  for (std::string line; std::getline(log, line);) {
    EXPECT_EQ(line.rfind("M:" + std::to_string(++number) + ":", 0), 0u) << line;
    ids.insert(line.substr(line.rfind(':') + 1));
  }
  EXPECT_EQ(number, 40);
  EXPECT_EQ(ids.size(), 40u);
}

// A run waits for the writer before it, saying so; --no-wait fails at once.
TEST_F(Runs, ASecondWriterWaitsOrFailsClearly) {
  const std::string card = Cards()[0];
  const int held = ::open((data_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // another writer at work
  EXPECT_EQ(Wait(Start("busy", {"--no-wait", "import", "pb", card})), 4);
  EXPECT_NE(Read("busy.err").find("another notessync is writing to this store"), std::string::npos) << Read("busy.err");
  const pid_t waiting = Start("waiting", {"import", "pb", card});
  for (int i = 0; i < 500 && Read("waiting.err").empty(); ++i) usleep(10000);
  EXPECT_NE(Read("waiting.err").find("notessync: waiting for another notessync to finish with " + data_ + ".lock"),
            std::string::npos);
  int status = 0;
  EXPECT_EQ(waitpid(waiting, &status, WNOHANG), 0);  // still waiting
  ::close(held);                                     // the other writer ends
  EXPECT_EQ(Wait(waiting), 0) << Read("waiting.err");
  EXPECT_NE(Read("waiting.out").find("added "), std::string::npos);
}

// The kind and identifier of each change a cycle printed, in order.
std::vector<std::string> Changes(const std::string& output) {
  std::vector<std::string> out;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("changed ", 0) == 0 || line.rfind("deleted ", 0) == 0) out.push_back(line.substr(0, line.find(" at ")));
  return out;
}

// A cycle killed before any one of its file writes: the next cycle reports
// what the killed one would have (the state before) or nothing (after),
// and the one after that nothing.  The cycle appends to a log of 260
// lines, so it purges, writes the snapshot and moves the anchor.
TEST_F(Runs, ACycleKilledAtAnyWriteLeavesTheStateBeforeOrAfter) {
#ifdef NOTESSYNC_SANITIZED
  GTEST_SKIP() << "the crash point is preloaded, which the sanitizers' runtime does not allow";
#endif
  const std::string pristine = dir_ + "/pristine";
  std::filesystem::create_directories(pristine + "/sync");
  setenv("SUITE_NOTES_DATA", (pristine + "/notes.db").c_str(), 1);
  {
    notesemu::NotesStore store;
    for (const char* name : {"Kept", "Edited"})
      store.AddDocument(Database::AddressBook, {{"Type", Value::Text("Person")}, {"LastName", Value::Text(name)}});
  }
  {
    std::ofstream log(pristine + "/sync/notes_pb_change.log");
    for (int i = 1; i <= 260; ++i) log << "M:" << i << ":20000101T000000Z:OLD" << i << "\n";
    std::ofstream(pristine + "/sync/notes_pb_object.log") << "20000101T000000Z\nGONE\n";
  }
  auto copy = [&](const std::string& to) {
    std::filesystem::remove_all(to);
    std::filesystem::copy(pristine, to, std::filesystem::copy_options::recursive);
  };
  auto cycle = [&](const std::string& at, const std::string& name, long crashAt = 0) {
    return Run(name, {"sync", "pb", at + "/sync"}, at + "/notes.db", crashAt);
  };
  // What a whole cycle reports, and what the one after it reports.
  copy(dir_ + "/clean");
  ASSERT_EQ(cycle(dir_ + "/clean", "clean"), 0) << Read("clean.err");
  const std::vector<std::string> before = Changes(Read("clean.out"));
  ASSERT_EQ(before.size(), 260u + 3u);
  ASSERT_EQ(cycle(dir_ + "/clean", "clean2"), 0) << Read("clean2.err");
  ASSERT_TRUE(Changes(Read("clean2.out")).empty());

  long crashAt = 1;
  for (; crashAt < 1000; ++crashAt) {
    const std::string work = dir_ + "/work";
    copy(work);
    const int killed = cycle(work, "killed", crashAt);
    if (killed == 0) break;  // no write left to be killed at
    ASSERT_EQ(killed, -SIGKILL) << "at write " << crashAt << ": " << Read("killed.err");
    ASSERT_EQ(cycle(work, "next"), 0) << "after write " << crashAt << ": " << Read("next.err");
    const std::vector<std::string> next = Changes(Read("next.out"));
    EXPECT_TRUE(next == before || next.empty()) << "killed before write " << crashAt << ", the next cycle said:\n"
                                                << Read("next.out");
    ASSERT_EQ(cycle(work, "settled"), 0) << Read("settled.err");
    EXPECT_TRUE(Changes(Read("settled.out")).empty()) << "after write " << crashAt << ":\n" << Read("settled.out");
  }
  EXPECT_GT(crashAt, 10) << "the crash point saw too few writes";
  EXPECT_LT(crashAt, 1000);
}

// An import killed before any one of its writes leaves each contact whole
// or absent; importing again gives exactly what one clean import gives.
TEST_F(Runs, AnImportKilledAtAnyWriteLeavesEachDocumentWholeOrAbsent) {
#ifdef NOTESSYNC_SANITIZED
  GTEST_SKIP() << "the crash point is preloaded, which the sanitizers' runtime does not allow";
#endif
  const std::string file = NOTESSYNC_TESTDATA "/phones.vcf";
  auto people = [&](const std::string& data) {
    setenv("SUITE_NOTES_DATA", data.c_str(), 1);
    notesemu::NotesStore store;
    std::map<std::string, std::map<std::string, std::vector<std::string>>> out;
    for (const std::string& id : store.View(Database::AddressBook, "Contacts")) {
      auto& items = out[store.GetItem(id, "LastName")->texts[0]];
      EXPECT_EQ(items.size(), 0u) << "a second document for the same person";
      for (const std::string& name : store.ItemNames(id)) items[name] = store.GetItem(id, name)->texts;
    }
    return out;
  };
  ASSERT_EQ(Run("clean", {"import", "pb", file}, dir_ + "/clean.db", 0), 0) << Read("clean.err");
  const auto whole = people(dir_ + "/clean.db");
  ASSERT_EQ(whole.size(), 2u);
  long crashAt = 1;
  for (; crashAt < 1000; ++crashAt) {
    const std::string data = dir_ + "/work" + std::to_string(crashAt) + ".db";
    const int killed = Run("killed", {"import", "pb", file}, data, crashAt);
    if (killed == 0) break;
    ASSERT_EQ(killed, -SIGKILL) << Read("killed.err");
    for (const auto& [name, items] : people(data)) EXPECT_EQ(items, whole.at(name)) << "at write " << crashAt;
    ASSERT_EQ(Run("again", {"import", "pb", file}, data, 0), 0) << Read("again.err");
    EXPECT_EQ(people(data), whole) << "at write " << crashAt;
  }
  EXPECT_GT(crashAt, 2);
  EXPECT_LT(crashAt, 1000);
}

}  // namespace
