#pragma once
// A fresh data folder per test with the to-do store closed before and after,
// plus small SQL helpers on the shared user database.
#include "dovrel/core/data/DataRoot.h"
#include "dovrel/core/data/UserDatabase.h"
#include "dovrel/todo/data/TodoStore.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace todotest {

class StoreTest : public dvtest::TempEnvTest {
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        resetDataRootCacheForTest();
    }
    void TearDown() override
    {
        closeTodoStore();
        while (userDatabaseHolders() > 0) {
            releaseUserDatabase();
        }
        resetDataRootCacheForTest();
        TempEnvTest::TearDown();
    }

    // The shared connection (the store must be open).
    static sqlite3 *db()
    {
        sqlite3 *connection = openUserDatabase();
        releaseUserDatabase();
        return connection;
    }

    static void exec(const std::string &sql)
    {
        char *message = nullptr;
        ASSERT_EQ(sqlite3_exec(db(), sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << sql << ": " << (message ? message : "");
        sqlite3_free(message);
    }

    // Every row of a query, columns joined by "|".
    static std::vector<std::string> rows(sqlite3 *connection, const std::string &sql)
    {
        std::vector<std::string> out;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(connection);
            return out;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                row += (i ? "|" : "") + std::string(text ? text : "NULL");
            }
            out.push_back(row);
        }
        sqlite3_finalize(statement);
        return out;
    }
    static std::vector<std::string> rows(const std::string &sql) { return rows(db(), sql); }

    // Writes a database file on a connection of its own.
    static void makeFile(const std::string &path, const std::string &sql)
    {
        sqlite3 *file = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &file), SQLITE_OK);
        char *message = nullptr;
        ASSERT_EQ(sqlite3_exec(file, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(file);
    }
};

} // namespace todotest
