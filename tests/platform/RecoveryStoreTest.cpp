// The recovery folder, its files and locks, and the autosave rules: which
// documents are copied when, what removes a copy, two instances side by side,
// damaged files, and a folder that is not private.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/AutoSaver.h"
#include "platform/FileIO.h"
#include "platform/RecoveryStore.h"

namespace {

using partiva::AutoSaver;
using partiva::RecoveryEntry;
using partiva::RecoveryInfo;
using partiva::RecoveryStore;

// A document whose whole content is one text.
class TextDoc : public partiva::DocumentBase {
 public:
  std::string text;
  // The modified flag is set along with the text because AutoSaver copies a document on the
  // strength of that flag. Assigning text directly, as BytesOf does, leaves the flag alone.
  void Edit(const std::string& t) {
    text = t;
    SetModifiedFlag(true);
  }
  // One string is the whole stored form, so two documents with the same text give the same bytes
  // and a test can compare a recovery file with BytesOf.
  void Serialize(partiva::Archive& ar) override {
    if (ar.IsStoring())
      ar.WriteString(text);
    else
      text = ar.ReadString();
  }
};

// A fresh directory under /tmp for one test, deleted with its contents when the object goes out of
// scope. The tests declare it before their stores, so the stores are destroyed first and can still
// reach their lock files.
class Folder {
 public:
  Folder() {
    // mkdtemp writes the generated letters over the X's in place, so the template has to be a
    // writable array and not a pointer to a literal.
    char tmpl[] = "/tmp/partiva-recovery-test-XXXXXX";
    m_path = mkdtemp(tmpl);
  }
  // Owner rights are restored first, since rm cannot empty a directory its owner may not write to.
  // The semicolon lets rm run even when chmod reports an error.
  ~Folder() { (void)std::system(("chmod -R u+rwx '" + m_path + "'; rm -rf '" + m_path + "'").c_str()); }
  const std::string& path() const { return m_path; }
  std::string operator/(const std::string& n) const { return m_path + "/" + n; }

 private:
  std::string m_path;
};

// Sets an environment variable for one scope and puts the earlier state back afterwards. The
// environment belongs to the whole process, so without the restore one test's folders would leak
// into the next.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid after it.
    if (const char* old = std::getenv(name)) {
      m_had = true;
      m_old = old;
    }
    setenv(name, value.c_str(), 1);
  }
  // A variable that did not exist is removed again, not set to an empty string; m_had keeps those
  // two cases apart.
  ~ScopedEnv() {
    if (m_had)
      setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

 private:
  std::string m_name, m_old;
  bool m_had = false;
};

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone.
bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

std::string Read(const std::string& p) {
  std::string out, why;
  partiva::ReadWholeFile(p, out, why);
  return out;
}

// The temporary stream is closed at the end of the statement, so the bytes can be read back by the
// next line. Earlier contents are replaced.
void Write(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string BytesOf(const std::string& text) {
  TextDoc d;
  d.text = text;
  return d.SaveToBytes();
}

// Files in the folder whose names end with `suffix`.
int Count(const Folder& f, const std::string& suffix) {
  // The suffix is matched by grep and tied to the end of the name, so ".ptv" does not count
  // "999-dead_1.ptv.tmp-abcdef". The result goes to a file beside the folder, not in it, so that
  // it cannot show up in the listing. With no match grep still prints 0 but exits with an error
  // status, which is why the status is ignored.
  std::string cmd = "ls -1 '" + f.path() + "' | grep -c -- '" + suffix + "$' > '" + f.path() + ".count'";
  (void)std::system(cmd.c_str());
  int n = std::atoi(Read(f.path() + ".count").c_str());
  unlink((f.path() + ".count").c_str());
  return n;
}

// ------------------------------------------------------------------ folder

TEST(RecoveryFolderTest, IsMadePrivateUnderTheStateHome) {
  Folder home;
  // The "state" directory does not exist yet, so the call has to create each level of the path
  // itself.
  ScopedEnv state("XDG_STATE_HOME", home / "state");
  std::string folder, why;
  ASSERT_TRUE(partiva::GetRecoveryFolder(folder, &why)) << why;
  EXPECT_EQ(folder, home / "state/partiva/recovery");
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((home / "state/partiva").c_str(), &st), 0);
  // For the parent the check covers the group and other bits alone, while the recovery folder must
  // be exactly 0700.
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST(RecoveryFolderTest, FallsBackToLocalStateInHome) {
  Folder home;
  ScopedEnv h("HOME", home.path());
  // An empty XDG_STATE_HOME counts as not set, which is what sends the lookup to HOME.
  ScopedEnv none("XDG_STATE_HOME", "");
  std::string folder;
  ASSERT_TRUE(partiva::GetRecoveryFolder(folder));
  EXPECT_EQ(folder, home / ".local/state/partiva/recovery");
}

TEST(RecoveryFolderTest, RefusesAFolderOthersCouldTamperWith) {
  // Each case builds a bad layout below a new state home and names a piece of the message the
  // refusal must carry. The lambdas capture nothing, so they convert to plain function pointers.
  struct Case {
    const char* what;
    void (*prepare)(const Folder&);
    const char* reasonHas;
  };
  const Case cases[] = {
      {"recovery writable by all",
       [](const Folder& f) {
         mkdir((f / "partiva").c_str(), 0700);
         mkdir((f / "partiva/recovery").c_str(), 0700);
         // The wide mode is set with chmod because mkdir applies the umask: with a umask of 022,
         // mkdir with 0777 would give 0755 and the folder would not be writable by others.
         chmod((f / "partiva/recovery").c_str(), 0777);
       },
       "他のユーザーも書き込める"},
      {"recovery writable by the group",
       [](const Folder& f) {
         mkdir((f / "partiva").c_str(), 0700);
         mkdir((f / "partiva/recovery").c_str(), 0700);
         chmod((f / "partiva/recovery").c_str(), 0770);
       },
       "他のユーザーも書き込める"},
      {"parent writable by all",
       [](const Folder& f) {
         mkdir((f / "partiva").c_str(), 0700);
         chmod((f / "partiva").c_str(), 0777);
       },
       "他のユーザーも書き込める"},
      {"recovery a symbolic link",
       [](const Folder& f) {
         mkdir((f / "partiva").c_str(), 0700);
         // The link's target is itself private (0700), so the link is the one thing left to
         // refuse.
         mkdir((f / "elsewhere").c_str(), 0700);
         (void)!symlink((f / "elsewhere").c_str(), (f / "partiva/recovery").c_str());
       },
       "シンボリックリンク"},
      {"parent a symbolic link",
       [](const Folder& f) {
         mkdir((f / "elsewhere").c_str(), 0700);
         (void)!symlink((f / "elsewhere").c_str(), (f / "partiva").c_str());
       },
       "シンボリックリンク"},
  };
  for (const Case& c : cases) {
    Folder state;
    c.prepare(state);
    ScopedEnv env("XDG_STATE_HOME", state.path());
    std::string folder, why;
    EXPECT_FALSE(partiva::GetRecoveryFolder(folder, &why)) << c.what;
    EXPECT_NE(why.find(c.reasonHas), std::string::npos) << c.what << ": " << why;
    // On refusal the output path stays empty, so a caller that ignores the result has no folder
    // name to write to.
    EXPECT_TRUE(folder.empty()) << c.what;
  }
}

TEST(RecoveryFolderTest, StoreRefusesAFolderThatIsNotPrivate) {
  Folder f;
  // mkdtemp makes the folder with mode 0700, so it has to be opened up to get a case that Open
  // refuses.
  chmod(f.path().c_str(), 0777);
  RecoveryStore store;
  std::string why;
  EXPECT_FALSE(store.Open(f.path(), &why));
  EXPECT_FALSE(store.IsOpen());
  // The refusal must come before a lock file is made, or each failed start would leave one behind.
  EXPECT_EQ(Count(f, ".lock"), 0);
}

// ----------------------------------------------------------- description

TEST(RecoveryInfoTest, RoundTripsPathsWithAnyCharacters) {
  RecoveryInfo in;
  // The description holds one "key=value" per line, so a line feed, carriage return or backslash
  // inside a path would break it or change its meaning unless it is escaped on the way out and
  // restored on the way in.
  in.originalPath = "/home/u/曲\\集/a\nb\r.ptv";
  in.name = "楽譜1";
  in.changed = 1766200000;
  in.pid = 4242;
  in.instance = "4242-00ff";
  RecoveryInfo out;
  std::string why;
  ASSERT_TRUE(partiva::ParseRecoveryInfo(partiva::FormatRecoveryInfo(in), out, why)) << why;
  EXPECT_EQ(out.originalPath, in.originalPath);
  EXPECT_EQ(out.name, in.name);
  EXPECT_EQ(out.changed, in.changed);
  EXPECT_EQ(out.pid, in.pid);
  EXPECT_EQ(out.instance, in.instance);
}

TEST(RecoveryInfoTest, RefusesWhatIsNotADescription) {
  const std::string good = partiva::FormatRecoveryInfo({"", "楽譜1", 5, 1, "i"});
  // The third text is a good description cut off just before "changed=", like a file whose end was
  // lost. If that key were ever renamed, find would return npos, the text would stay whole and the
  // case would fail.
  const std::string cases[] = {"", "garbage\n", good.substr(0, good.find("changed=")),
                               "Partiva recovery 1\npath=\nname=x\nchanged=soon\ninstance=i\n"};
  for (const std::string& text : cases) {
    RecoveryInfo info;
    std::string why;
    EXPECT_FALSE(partiva::ParseRecoveryInfo(text, info, why)) << text;
    EXPECT_FALSE(why.empty());
  }
}

// -------------------------------------------------------------- autosave

TEST(AutoSaverTest, CopiesOnlyModifiedDocumentsAndOnlyAfterAChange) {
  Folder f;
  RecoveryStore store;
  ASSERT_TRUE(store.Open(f.path()));
  AutoSaver saver(store);
  TextDoc saved, edited;
  saved.SetPathName("/scores/a.ptv");
  edited.SetTitle("楽譜1");
  edited.Edit("one");
  std::vector<partiva::DocumentBase*> docs{&saved, &edited};

  // The count is of documents handed on for writing, not of files known to be written: in the
  // failure test Save returns 1 although the write fails. The files are therefore looked at after
  // Flush.
  EXPECT_EQ(saver.Save(docs), 1);
  saver.Flush();
  EXPECT_FALSE(saver.HasCopy(&saved));
  // The key names the document's pair of files and stays the same from one Save to the next, so
  // the later copy of "two" replaces that of "one" under the same path.
  const unsigned key = saver.KeyOf(&edited);
  EXPECT_EQ(Read(store.DataPath(key)), BytesOf("one"));
  EXPECT_EQ(Count(f, ".ptv"), 1);
  RecoveryInfo info;
  std::string why;
  ASSERT_TRUE(partiva::ParseRecoveryInfo(Read(store.InfoPath(key)), info, why)) << why;
  EXPECT_EQ(info.name, "楽譜1");
  EXPECT_EQ(info.originalPath, "");
  EXPECT_EQ(info.pid, getpid());
  EXPECT_EQ(info.instance, store.GetInstanceId());
  EXPECT_EQ(info.changed, edited.GetLastChangeTime());

  // No change since: nothing is written (a file put there stays as it is).
  Write(store.DataPath(key), "marker");
  EXPECT_EQ(saver.Save(docs), 0);
  saver.Flush();
  EXPECT_EQ(Read(store.DataPath(key)), "marker");

  // A change to each: both are written, the saved one with its path.
  edited.Edit("two");
  saved.Edit("three");
  EXPECT_EQ(saver.Save(docs), 2);
  saver.Flush();
  EXPECT_EQ(Read(store.DataPath(key)), BytesOf("two"));
  EXPECT_EQ(Read(store.DataPath(saver.KeyOf(&saved))), BytesOf("three"));
  ASSERT_TRUE(partiva::ParseRecoveryInfo(Read(store.InfoPath(saver.KeyOf(&saved))), info, why));
  EXPECT_EQ(info.originalPath, "/scores/a.ptv");
  // No title was set for this document, so its name comes from the last part of its path.
  EXPECT_EQ(info.name, "a.ptv");
}

TEST(AutoSaverTest, CleanEndingsRemoveTheCopy) {
  Folder f;
  RecoveryStore store;
  ASSERT_TRUE(store.Open(f.path()));
  AutoSaver saver(store);
  TextDoc a, b, c, d;
  for (TextDoc* doc : {&a, &b, &c, &d}) doc->Edit("x");
  std::vector<partiva::DocumentBase*> docs{&a, &b, &c, &d};
  ASSERT_EQ(saver.Save(docs), 4);
  saver.Flush();
  ASSERT_EQ(Count(f, ".ptv"), 4);
  ASSERT_EQ(Count(f, ".info"), 4);

  a.SetModifiedFlag(false);          // Save / Save As: the file is written,
  saver.OnDocumentSaved(&a);         // then the copy goes
  // The second argument decides what happens to the copy: false removes it, while true, used for d
  // at the session's end, keeps it.
  saver.OnDocumentClosed(&b, false);  // closed without saving
  c.SetModifiedFlag(false);           // back to its file's state
  // b is closed and so no longer in the list. c gets no call of its own: Save finds it unmodified
  // and drops the copy it had. Of the four copies just d's is left.
  saver.Save({&a, &c, &d});
  saver.Flush();
  EXPECT_FALSE(Exists(store.DataPath(saver.KeyOf(&a))));
  EXPECT_FALSE(Exists(store.DataPath(saver.KeyOf(&c))));
  EXPECT_EQ(Count(f, ".ptv"), 1);
  EXPECT_EQ(Count(f, ".info"), 1);
  EXPECT_TRUE(Exists(store.DataPath(saver.KeyOf(&d))));

  // The session ends: the copy is what the next start recovers.
  saver.OnDocumentClosed(&d, true);
  saver.Flush();
  EXPECT_EQ(Count(f, ".ptv"), 1);

  // A normal exit leaves nothing but the lock, which Close takes away.
  store.RemoveAllOwn();
  EXPECT_EQ(Count(f, ".ptv"), 0);
  EXPECT_EQ(Count(f, ".info"), 0);
  store.Close();
  EXPECT_EQ(Count(f, ".lock"), 0);
}

TEST(AutoSaverTest, RemovalAskedAfterAWriteWins) {
  Folder f;
  RecoveryStore store;
  ASSERT_TRUE(store.Open(f.path()));
  AutoSaver saver(store);
  TextDoc doc;
  // Each round queues a write and asks for its removal at once, with no Flush between them. Were
  // the two carried out in the wrong order even in the last round, a file would be left at the
  // end. Repeating it with about 10000 bytes gives the timing many chances to vary.
  for (int i = 0; i < 50; ++i) {
    doc.Edit(std::string(10000 + i, 'n'));
    saver.Save({&doc});
    saver.OnDocumentSaved(&doc);
    doc.SetModifiedFlag(false);
  }
  saver.Flush();
  EXPECT_EQ(Count(f, ".ptv"), 0);
  EXPECT_EQ(Count(f, ".info"), 0);
}

TEST(AutoSaverTest, AFailedWriteIsReportedOnceAndRetried) {
  Folder f;
  RecoveryStore store;
  ASSERT_TRUE(store.Open(f.path()));
  partiva::AtomicWriteFaults faults;
  // The store holds a pointer to the faults, so changing failAt later affects the writes that
  // follow. Each change is made after a Flush, when no write is under way that could see it
  // halfway.
  store.SetWriteFaults(&faults);
  AutoSaver saver(store);
  TextDoc doc;
  doc.Edit("first");
  std::string why;

  faults.failAt = partiva::AtomicWriteStep::Write;
  saver.Save({&doc});
  saver.Flush();
  // TakeNewFailure hands out a failure once. The next two failed writes belong to the same run, so
  // the later call returns false until a write has succeeded and another one fails.
  EXPECT_TRUE(saver.TakeNewFailure(why));
  EXPECT_FALSE(why.empty());
  // Every interval tries again, unchanged or not; the failure is not said again.
  EXPECT_EQ(saver.Save({&doc}), 1);
  saver.Flush();
  doc.Edit("second");
  saver.Save({&doc});
  saver.Flush();
  EXPECT_FALSE(saver.TakeNewFailure(why));
  EXPECT_FALSE(Exists(store.DataPath(saver.KeyOf(&doc))));

  faults.failAt = partiva::AtomicWriteStep::None;
  EXPECT_EQ(saver.Save({&doc}), 1);  // retried though nothing changed
  saver.Flush();
  EXPECT_EQ(Read(store.DataPath(saver.KeyOf(&doc))), BytesOf("second"));
  EXPECT_FALSE(saver.TakeNewFailure(why));

  // A new run of failures after a success is said again.
  faults.failAt = partiva::AtomicWriteStep::Rename;
  doc.Edit("third");
  saver.Save({&doc});
  saver.Flush();
  faults.failAt = partiva::AtomicWriteStep::None;
  EXPECT_TRUE(saver.TakeNewFailure(why));
  // The failure comes at the rename step, before the new bytes take the final name, so "second"
  // can still be recovered while "third" is lost.
  EXPECT_EQ(Read(store.DataPath(saver.KeyOf(&doc))), BytesOf("second"));  // the old copy is whole
}

// ------------------------------------------------------ instances, orphans

TEST(RecoveryStoreTest, RunningInstancesKeepTheirFilesToThemselves) {
  Folder f;
  // A is on the heap so that it can be ended in the middle of the test while B goes on.
  auto a = std::make_unique<RecoveryStore>();
  RecoveryStore b;
  ASSERT_TRUE(a->Open(f.path()));
  ASSERT_TRUE(b.Open(f.path()));
  EXPECT_NE(a->GetInstanceId(), b.GetInstanceId());
  std::string why;
  // Both stores use key 1 in the same folder. The file names carry the instance id as well, so the
  // two copies do not collide.
  ASSERT_TRUE(a->Write(1, BytesOf("a1"), {"", "楽譜1", 10, getpid(), a->GetInstanceId()}, why));
  ASSERT_TRUE(b.Write(1, BytesOf("b1"), {"/x/b.ptv", "b.ptv", 11, getpid(), b.GetInstanceId()}, why));

  // Neither lists, takes or deletes the other's files while it runs.
  EXPECT_TRUE(b.ClaimOrphans().empty());
  EXPECT_TRUE(a->ClaimOrphans().empty());
  // This entry is built by hand and was not returned by ClaimOrphans, so Discard and Adopt must
  // check for themselves that the caller holds the claim and not trust the fields. The id is the
  // instance, an underscore and the key, as in the file names.
  RecoveryEntry forged;
  forged.id = a->GetInstanceId() + "_1";
  forged.instance = a->GetInstanceId();
  forged.dataOk = true;
  EXPECT_FALSE(b.Discard(forged));
  EXPECT_FALSE(b.Adopt(forged, 7, {}, why));
  EXPECT_TRUE(Exists(a->DataPath(1)));
  b.RemoveAllOwn();
  EXPECT_TRUE(Exists(a->DataPath(1)));
  EXPECT_FALSE(Exists(b.DataPath(1)));

  // A ends without cleaning up (a crash): its file is an orphan now.
  const std::string aData = a->DataPath(1);
  a->Close();
  a.reset();
  ASSERT_TRUE(Exists(aData));
  std::vector<RecoveryEntry> found = b.ClaimOrphans();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].info.name, "楽譜1");
  EXPECT_TRUE(found[0].dataOk);
  EXPECT_EQ(found[0].dataSize, BytesOf("a1").size());
  // Listing read only the description: the score is read when asked for.
  Write(aData, BytesOf("a1, later"));
  std::string bytes;
  ASSERT_TRUE(b.ReadData(found[0], bytes, why)) << why;
  EXPECT_EQ(bytes, BytesOf("a1, later"));
  // The first contents are put back because C's adopted copy is compared with them further down.
  Write(aData, BytesOf("a1"));
  EXPECT_TRUE(found[0].problem.empty());

  // While B holds them, a third instance starting now does not see them.
  RecoveryStore c;
  ASSERT_TRUE(c.Open(f.path()));
  EXPECT_TRUE(c.ClaimOrphans().empty());
  EXPECT_FALSE(c.Discard(found[0]));

  // B lets them go (later): C may take them.
  b.ReleaseClaims();
  std::vector<RecoveryEntry> again = c.ClaimOrphans();
  ASSERT_EQ(again.size(), 1u);
  // Adopting moves the orphan under C's own key 3 with a description that names C, so the old path
  // disappears and the bytes stay the same.
  ASSERT_TRUE(c.Adopt(again[0], 3, {"", "楽譜1", 10, getpid(), c.GetInstanceId()}, why)) << why;
  EXPECT_FALSE(Exists(aData));
  EXPECT_EQ(Read(c.DataPath(3)), BytesOf("a1"));
  c.ReleaseClaims();
  // Nothing of A is left, not even its lock.
  EXPECT_EQ(Count(f, ".lock"), 2);  // B's and C's
  // The score now belongs to C, which is still running, so it is not an orphan for B.
  EXPECT_TRUE(b.ClaimOrphans().empty());
}

TEST(RecoveryStoreTest, DiscardDeletesAClaimedOrphanAndItsLock) {
  Folder f;
  std::string why, aData;
  {
    RecoveryStore a;
    ASSERT_TRUE(a.Open(f.path()));
    // The description says pid 1, a process that is running on any Linux system, yet B claims the
    // file below. That number is therefore not what decides whether the owner is alive.
    ASSERT_TRUE(a.Write(1, BytesOf("x"), {"", "楽譜1", 1, 1, a.GetInstanceId()}, why));
    aData = a.DataPath(1);
  }  // its lock goes, its file stays
  RecoveryStore b;
  ASSERT_TRUE(b.Open(f.path()));
  std::vector<RecoveryEntry> found = b.ClaimOrphans();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(b.Discard(found[0]));
  b.ReleaseClaims();
  EXPECT_FALSE(Exists(aData));
  EXPECT_EQ(Count(f, ".lock"), 1);
}

TEST(RecoveryStoreTest, StaleLocksWithoutScoresAreClearedAway) {
  Folder f;
  Write(f / "999-dead.lock", "");
  // An unfinished temporary file is no score to recover, so nothing is listed for this instance
  // and both leftovers are removed.
  Write(f / "999-dead_1.ptv.tmp-abcdef", "half a file");
  RecoveryStore b;
  ASSERT_TRUE(b.Open(f.path()));
  EXPECT_TRUE(b.ClaimOrphans().empty());
  EXPECT_FALSE(Exists(f / "999-dead.lock"));
  EXPECT_FALSE(Exists(f / "999-dead_1.ptv.tmp-abcdef"));
  EXPECT_TRUE(Exists(f / (b.GetInstanceId() + ".lock")));
}

TEST(RecoveryStoreTest, DamagedFilesAreListedWithAReason) {
  Folder f;
  // The instance in the description matches the "1-dead" in the file names. No lock file is
  // written for it, so scores without one must be found too.
  const std::string goodInfo = partiva::FormatRecoveryInfo({"/s/a.ptv", "a.ptv", 100, 1, "1-dead"});
  Write(f / "1-dead_1.ptv", BytesOf("fine"));
  Write(f / "1-dead_1.info", goodInfo);
  Write(f / "1-dead_2.ptv", BytesOf("no description"));
  Write(f / "1-dead_3.info", goodInfo);  // its score is missing
  Write(f / "1-dead_4.ptv", "");
  Write(f / "1-dead_4.info", goodInfo);
  Write(f / "1-dead_5.ptv", BytesOf("bad description"));
  Write(f / "1-dead_5.info", "\x01\x02 not text");
  RecoveryStore b;
  ASSERT_TRUE(b.Open(f.path()));
  std::vector<RecoveryEntry> found = b.ClaimOrphans();
  // One entry comes back per number, including those with just one file of the pair, and in order
  // of the number, which the checks by index rely on.
  ASSERT_EQ(found.size(), 5u);
  EXPECT_TRUE(found[0].problem.empty());
  EXPECT_TRUE(found[0].infoOk && found[0].dataOk);
  struct Expect {
    bool infoOk, dataOk;
    const char* reasonHas;
  };
  const Expect expected[] = {{false, true, "説明ファイルを読めません"},
                             {true, false, "復元ファイルを読めません"},
                             {true, false, "空"},
                             {false, true, "形式"}};
  for (int i = 0; i < 4; ++i) {
    // The first entry is the sound one, so the table starts at the second: i = 2 checks found[3],
    // which is 1-dead_4 with its empty score.
    const RecoveryEntry& e = found[static_cast<size_t>(i + 1)];
    EXPECT_EQ(e.infoOk, expected[i].infoOk) << e.id;
    EXPECT_EQ(e.dataOk, expected[i].dataOk) << e.id;
    EXPECT_NE(e.problem.find(expected[i].reasonHas), std::string::npos) << e.id << ": " << e.problem;
  }
}

}  // namespace
