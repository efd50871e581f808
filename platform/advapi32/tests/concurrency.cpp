#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <set>
#include <string>

namespace {

constexpr int kWriters = 3;
constexpr int kValues = 150;

// One writer process: its own values, and keys that every writer creates too.
int Writer(int id) {
    for (int i = 0; i < kValues; ++i) {
        HKEY key;
        std::string shared = "Software\\Race\\Shared" + std::to_string(i % 10);
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, shared.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return 1;
        RegCloseKey(key);
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Race", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return 1;
        std::string name = "w" + std::to_string(id) + "_" + std::to_string(i);
        DWORD data = static_cast<DWORD>(id * 1000 + i);
        LONG e = RegSetValueExA(key, name.c_str(), 0, REG_DWORD, (const BYTE*)&data, 4);
        RegCloseKey(key);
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
        if (children[id] == 0) _exit(Writer(id));
    }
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
    EXPECT_EQ(10u, subKeys);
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

}  // namespace
