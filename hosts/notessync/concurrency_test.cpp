// Real notessync processes against one store: two at once give what the
// same two give one after the other, a run waits for the writer before it
// (or with --no-wait fails at once).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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

class TwoRuns : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::getenv("SUITE_TEST_DIR");
    data_ = dir_ + "/notes.db";
  }
  // Starts notessync with `args`; stdout and stderr go to dir/name.out and .err.
  pid_t Start(const std::string& name, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = ::open((dir_ + "/" + name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open((dir_ + "/" + name + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<std::string> all = {NOTESSYNC_TOOL, "--notes-data", data_};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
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

TEST_F(TwoRuns, TwoImportsAtOnceAddEachContactOnce) {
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

TEST_F(TwoRuns, TwoSyncsAtOnceReportEachChangeOnceInAWholeLog) {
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
TEST_F(TwoRuns, ASecondWriterWaitsOrFailsClearly) {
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

}  // namespace
