/*
 * Runs the registry API from several processes at once and checks that what one process writes,
 * another can read afterwards. The tests fork children, which end through _exit or a signal and so
 * never continue into the parent's half of the test. Results come back as an exit status or as
 * bytes on a pipe, and waiting on either one fixes the order of steps before the parent looks at
 * the store. The tests use separate keys under Software, and the exact counts and name lists hold
 * only if those keys start out without other content.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kWriters = 3;
// Keep this at 1000 or less: the data is id * 1000 + i, so a longer run would repeat the next
// writer's numbers. It must also be at least 10 for all the shared keys to be created.
constexpr int kValues = 150;

// One writer process: its own values, and keys that every writer creates too.
int Writer(int id) {
    for (int i = 0; i < kValues; ++i) {
        HKEY key;
        // i % 10 gives Shared0 to Shared9, so one writer returns to each name 15 times and the
        // writers compete to be the first to create it.
        std::string shared = "Software\\Race\\Shared" + std::to_string(i % 10);
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, shared.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return 1;
        RegCloseKey(key);
        // The parent key is opened again for each value, so opening, writing and closing all
        // overlap with the other writers.
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Race", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return 1;
        std::string name = "w" + std::to_string(id) + "_" + std::to_string(i);
        // Name and number both encode the writer: writer 2 at i = 7 stores 2007 under w2_7, so a
        // value that ended up under another name would show.
        DWORD data = static_cast<DWORD>(id * 1000 + i);
        LONG e = RegSetValueExA(key, name.c_str(), 0, REG_DWORD, (const BYTE*)&data, 4);
        RegCloseKey(key);
        // Tested only after the close, so a failed write does not leave the handle open.
        if (e != ERROR_SUCCESS) return 1;
    }
    return 0;
}

TEST(Concurrency, ProcessesWritingAtOnceLoseNothing) {
    // The writers start before this process touches the registry, so none inherits a
    // database connection.
    pid_t children[kWriters];
    for (int id = 0; id < kWriters; ++id) {
        children[id] = fork();
        ASSERT_GE(children[id], 0);
        // _exit keeps the child from going on with this loop and forking children of its own, and
        // from running the parent's checks.
        if (children[id] == 0) _exit(Writer(id));
    }
    // All writers must have finished before anything is counted. A child that died from a signal
    // has no exit status, hence WIFEXITED first.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }

    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Race", 0, KEY_READ, &key));
    DWORD subKeys = 0, values = 0;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr));
    // Each shared key was created by all three writers yet must exist once: a race that inserted a
    // name twice would give more than 10.
    EXPECT_EQ(10u, subKeys);
    // 3 * 150 = 450 values, none of them shared between writers.
    EXPECT_EQ(DWORD{kWriters * kValues}, values);
    for (int id = 0; id < kWriters; ++id) {
        for (int i = 0; i < kValues; ++i) {
            std::string name = "w" + std::to_string(id) + "_" + std::to_string(i);
            DWORD data = 0, size = 4;
            ASSERT_EQ(ERROR_SUCCESS,
                      RegQueryValueExA(key, name.c_str(), nullptr, nullptr, (BYTE*)&data, &size));
            EXPECT_EQ(DWORD(id * 1000 + i), data);
        }
    }
    RegCloseKey(key);
}

// A child started before this process touches the registry: it waits for a byte on `go`,
// runs body and reports on `done`.
template <class F>
pid_t Helper(int go[2], int done[2], F body) {
    // The parent returns at once, with -1 if the fork failed, which the caller has to check.
    // Everything below runs in the child alone and ends in _exit.
    pid_t pid = fork();
    if (pid != 0) return pid;
    char c;
    if (read(go[0], &c, 1) != 1) _exit(2);
    // The bool from body becomes the byte 1 or 0 that the parent compares with 1.
    c = static_cast<char>(body());
    _exit(write(done[1], &c, 1) == 1 ? 0 : 3);
}

TEST(Concurrency, EnumerationSeesAKeyAnotherProcessAddsMidway) {
    int go[2], done[2];
    ASSERT_EQ(0, pipe(go));
    ASSERT_EQ(0, pipe(done));
    pid_t child = Helper(go, done, [] {
        HKEY key;
        return RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Enum\\B", &key) == ERROR_SUCCESS;
    });
    ASSERT_GT(child, 0);

    HKEY key, sub;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Enum", &key));
    for (const char* name : {"a", "C"}) {
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(key, name, &sub));
        RegCloseKey(sub);
    }
    char name[16];
    // Index 0 is read before B exists, so the enumeration is already under way when the other
    // process adds its key.
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyA(key, 0, name, sizeof name));
    EXPECT_STREQ("a", name);
    char c = 1;
    // This byte releases the child, and the read that follows blocks until the child has tried to
    // create B. Without that wait the loop below could run too early.
    ASSERT_EQ(1, write(go[1], &c, 1));
    ASSERT_EQ(1, read(done[0], &c, 1));
    EXPECT_EQ(1, c);
    std::vector<std::string> rest;
    // Before the addition index 1 was C; now B sorts in between and C moves to index 2. A name
    // list kept from the first call would yield C alone.
    for (DWORD i = 1; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
        rest.push_back(name);
    EXPECT_EQ((std::vector<std::string>{"B", "C"}), rest);
    RegCloseKey(key);
    waitpid(child, nullptr, 0);
}

TEST(Concurrency, AChildForkedAfterCreationsMakesKeysOfItsOwn) {
    // The parent has created keys before the fork; the child, on its own connection, and the
    // parent after it must each create further keys with ids of their own.
    HKEY key, sub;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Forked", &key));
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(key, "before", &sub));
    RegCloseKey(sub);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HKEY mine, made;
        // The child opens the key by its path instead of using the inherited handle `key`.
        bool ok = RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Forked", &mine) == ERROR_SUCCESS &&
                  RegCreateKeyA(mine, "child", &made) == ERROR_SUCCESS;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting here puts the child's creation before the parent's next one, so the parent has to
    // pick an id after one it did not hand out itself.
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(key, "parent", &sub));
    DWORD v = 1;
    // This value is a marker: if both new keys had received the same id, it would also turn up
    // under "child" below.
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(sub, "v", 0, REG_DWORD, (const BYTE*)&v, 4));
    RegCloseKey(sub);
    std::vector<std::string> names;
    char name[16];
    for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
        names.push_back(name);
    EXPECT_EQ((std::vector<std::string>{"before", "child", "parent"}), names);
    // The child's key is still a key of its own, without the parent's value.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyA(key, "child", &sub));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(sub, "v", nullptr, nullptr, nullptr, nullptr));
    RegCloseKey(sub);
    RegCloseKey(key);
}

TEST(Concurrency, WritesOfAKilledWriterAreAllKept) {
    // The writer reports each value once RegSetValueEx has returned; it is killed in the
    // middle of its run, and every reported value must be there, the store still usable.
    int progress[2];
    ASSERT_EQ(0, pipe(progress));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HKEY key;
        if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Killed", &key) != ERROR_SUCCESS) _exit(1);
        // The loop has no end of its own; only a failure or the kill stops it. The counter is both
        // name and data, so v5 holds 5.
        for (DWORD i = 0;; ++i) {
            std::string name = "v" + std::to_string(i);
            if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, (const BYTE*)&i, 4) !=
                ERROR_SUCCESS)
                _exit(1);
            // Sent only after the write succeeded, so n bytes received mean that v0 to v(n-1) were
            // reported as stored.
            char c = 1;
            if (write(progress[1], &c, 1) != 1) _exit(1);
        }
    }
    // With the parent's copy of the write end closed, a child that exits early makes read return
    // 0. Otherwise the loop below would wait forever.
    close(progress[1]);
    // Counting stops at 200 while the child may already be further on; values past that point are
    // not checked.
    DWORD reported = 0;
    char c;
    while (reported < 200 && read(progress[0], &c, 1) == 1) ++reported;
    // SIGKILL cannot be caught, so the child gets no chance to close its key or finish a write.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // A lower count means the child gave up by itself and was not interrupted in mid-run.
    ASSERT_EQ(200u, reported);

    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Killed", 0, KEY_ALL_ACCESS, &key));
    for (DWORD i = 0; i < reported; ++i) {
        std::string name = "v" + std::to_string(i);
        // Starts as a number that is never expected, so a query that succeeded without filling it
        // would fail even for v0, whose data is 0.
        DWORD data = ~0u, size = 4;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegQueryValueExA(key, name.c_str(), nullptr, nullptr, (BYTE*)&data, &size))
            << name;
        EXPECT_EQ(i, data);
    }
    // A fresh write shows that the killed process left nothing behind that blocks later writers.
    DWORD v = 7;
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "after", 0, REG_DWORD, (const BYTE*)&v, 4));
    RegCloseKey(key);
}

}  // namespace
