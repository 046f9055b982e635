// Debug builds (ZENVARO_BLOCKING_CHECK): every blocking Connector/C call that does I/O
// is linked through a wrapper (-Wl,--wrap) that reports a call made inside a
// coroutine, where it would stall the I/O thread, and stops the process there. The
// database layer uses the calls' non-blocking forms only; this catches a call that
// slips past them.
#ifdef ZV_BLOCKING_CHECK

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/fiber.hpp"
#include "log/log.hpp"

namespace {

// Returns at once outside a fiber, so plain threads may still use the blocking calls. Inside one
// it logs the name of the call and aborts, which leaves a core or a debugger at the offending
// caller.
void check(const char* name) {
  if (!zenvaro::db::Fiber::current()) return;
  const std::string line = std::string("blocking database call inside a coroutine: ") + name;
  zenvaro::log::write(zenvaro::log::Level::Error, zenvaro::log::kTargetDb, line);
  // abort ends the process without the usual clean-up, so this thread's log lines have to be
  // written out first.
  zenvaro::log::flush_thread();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::abort();
}

}  // namespace

// With --wrap the linker sends calls of mysql_ping to __wrap_mysql_ping, and __real_mysql_ping
// reaches the library's own function. The args list has to repeat the parameter names in their
// order, because it is pasted into the forwarding call.
#define ZV_WRAP(ret, name, params, args)         \
  extern "C" ret __real_##name params;            \
  extern "C" ret __wrap_##name params {           \
    check(#name);                                 \
    return __real_##name args;                    \
  }

// The list and the linker's --wrap options have to name the same functions: an entry without its
// option is never called, and an option without an entry leaves __wrap_ undefined at link time.
// Signatures must match mysql.h, since C linkage does not encode parameter types.
ZV_WRAP(MYSQL*, mysql_real_connect,
        (MYSQL * m, const char* host, const char* user, const char* passwd, const char* db, unsigned int port,
         const char* socket, unsigned long flags),
        (m, host, user, passwd, db, port, socket, flags))
ZV_WRAP(void, mysql_close, (MYSQL * m), (m))
ZV_WRAP(int, mysql_real_query, (MYSQL * m, const char* q, unsigned long n), (m, q, n))
ZV_WRAP(int, mysql_query, (MYSQL * m, const char* q), (m, q))
ZV_WRAP(int, mysql_send_query, (MYSQL * m, const char* q, unsigned long n), (m, q, n))
ZV_WRAP(my_bool, mysql_read_query_result, (MYSQL * m), (m))
ZV_WRAP(MYSQL_RES*, mysql_store_result, (MYSQL * m), (m))
ZV_WRAP(int, mysql_next_result, (MYSQL * m), (m))
ZV_WRAP(int, mysql_ping, (MYSQL * m), (m))
ZV_WRAP(my_bool, mysql_commit, (MYSQL * m), (m))
ZV_WRAP(my_bool, mysql_rollback, (MYSQL * m), (m))
ZV_WRAP(my_bool, mysql_autocommit, (MYSQL * m, my_bool mode), (m, mode))
ZV_WRAP(int, mysql_select_db, (MYSQL * m, const char* db), (m, db))
ZV_WRAP(my_bool, mysql_change_user, (MYSQL * m, const char* user, const char* passwd, const char* db),
        (m, user, passwd, db))
ZV_WRAP(int, mysql_set_character_set, (MYSQL * m, const char* name), (m, name))
ZV_WRAP(int, mysql_reset_connection, (MYSQL * m), (m))
ZV_WRAP(int, mysql_kill, (MYSQL * m, unsigned long id), (m, id))
ZV_WRAP(int, mysql_stmt_prepare, (MYSQL_STMT * s, const char* q, unsigned long n), (s, q, n))
ZV_WRAP(int, mysql_stmt_execute, (MYSQL_STMT * s), (s))
ZV_WRAP(int, mysql_stmt_fetch, (MYSQL_STMT * s), (s))
ZV_WRAP(int, mysql_stmt_store_result, (MYSQL_STMT * s), (s))
ZV_WRAP(my_bool, mysql_stmt_close, (MYSQL_STMT * s), (s))
ZV_WRAP(my_bool, mysql_stmt_reset, (MYSQL_STMT * s), (s))
ZV_WRAP(my_bool, mysql_stmt_free_result, (MYSQL_STMT * s), (s))
ZV_WRAP(int, mysql_stmt_next_result, (MYSQL_STMT * s), (s))
ZV_WRAP(my_bool, mysql_stmt_send_long_data, (MYSQL_STMT * s, unsigned int i, const char* d, unsigned long n),
        (s, i, d, n))

#endif  // ZV_BLOCKING_CHECK
