// Statements, parameter binding and typed rows against a real MariaDB server.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "db/columns.hpp"
#include "db/database.hpp"
#include "db/row_reader.hpp"
#include "support/test_db.hpp"

namespace db = zenvaro::db;
using zenvaro::testing::TestDatabase;

namespace {

struct TypedRecord {
  std::int32_t id = 0;
  std::optional<std::string> name;
  std::optional<db::Decimal> harga;
  std::optional<bool> flag;
};
BOOST_DESCRIBE_STRUCT(TypedRecord, (), (id, name, harga, flag))

struct NeedsName {
  std::int32_t id = 0;
  std::string name;
};
BOOST_DESCRIBE_STRUCT(NeedsName, (), (id, name))

class DbRowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database = new TestDatabase(TestDatabase::Options{.load_defaults = false});
    database->exec(R"sql(
      CREATE TABLE typed (
        id INT PRIMARY KEY,
        flag TINYINT(1), qty SMALLINT, small_int INT, big BIGINT, ubig BIGINT UNSIGNED,
        price DECIMAL(15,2), ratio DOUBLE, f FLOAT,
        name VARCHAR(100), body MEDIUMTEXT, raw BLOB, kind ENUM('a','b'),
        day DATE, span TIME, at DATETIME(6), stamp TIMESTAMP NULL, bits BIT(10)
      );
      CREATE TABLE seven (id INT PRIMARY KEY);
      INSERT INTO seven VALUES (1),(2),(3),(4),(5),(6),(7);
    )sql");
    body = new std::string;
    while (body->size() < (1u << 20)) *body += "obat-\xF0\x9F\x92\x8A-";  // 💊
    auto r = database->pool().execute(
        "INSERT INTO typed VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, b'1000000001'), "
        "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
        {true, std::int32_t{300}, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int64_t>::min(),
         std::numeric_limits<std::uint64_t>::max(), std::string_view("12500.50"), 0.1, 1.5,
         std::string_view("Paracetamol \xF0\x9F\x92\x8A \xC3\xBC"), std::string_view(*body),
         std::string(std::string_view("\0\xff\x01" "abc", 6)), std::string_view("b"), std::string_view("2024-02-29"),
         std::string_view("-100:02:03"), std::string_view("2024-12-31 23:59:58.123456"),
         std::string_view("2030-01-02 03:04:05")});
    ASSERT_TRUE(r) << r.error().message;
  }
  static void TearDownTestSuite() {
    delete database;
    delete body;
  }

  static db::Row typed_row(int id) {
    auto r = database->pool().fetch_one(
        "SELECT id, flag, qty, small_int, big, ubig, price AS harga, ratio, f, name, body, raw, kind, day, span, at, "
        "stamp, bits FROM typed WHERE id = ?",
        {std::int32_t{id}});
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : db::Row{};
  }

  static inline TestDatabase* database = nullptr;
  static inline std::string* body = nullptr;
};

template <class T>
std::string error_of(const db::Result<T>& r) {
  return r ? std::string("<no error>") : r.error().message;
}

TEST_F(DbRowTest, TypedReadsKeepServerTypes) {
  db::Row row = typed_row(1);
  ASSERT_EQ(row.size(), 18u);
  struct Case {
    const char* column;
    db::ColumnKind kind;
    bool is_unsigned;
    std::function<void(const db::Row&)> check;
  };
  using K = db::ColumnKind;
  const Case cases[] = {
      {"flag", K::Integer, false,
       [](const db::Row& r) {
         EXPECT_EQ(r.get<bool>("flag").value(), true);
         EXPECT_EQ(r.get<std::int8_t>("flag").value(), 1);
       }},
      {"qty", K::Integer, false, [](const db::Row& r) { EXPECT_EQ(r.get<std::int32_t>("qty").value(), 300); }},
      {"small_int", K::Integer, false,
       [](const db::Row& r) {
         EXPECT_EQ(r.get<std::int32_t>("small_int").value(), std::numeric_limits<std::int32_t>::min());
       }},
      {"big", K::Integer, false,
       [](const db::Row& r) {
         EXPECT_EQ(r.get<std::int64_t>("big").value(), std::numeric_limits<std::int64_t>::min());
       }},
      {"ubig", K::Integer, true,
       [](const db::Row& r) {
         EXPECT_EQ(r.get<std::uint64_t>("ubig").value(), std::numeric_limits<std::uint64_t>::max());
       }},
      {"harga", K::Decimal, false,
       [](const db::Row& r) {
         EXPECT_EQ(r.get<db::Decimal>("harga").value().text, "12500.50");
         EXPECT_EQ(r.get<db::Decimal>("harga").value().to_double(), 12500.5);
       }},
      {"ratio", K::Double, false, [](const db::Row& r) { EXPECT_EQ(r.get<double>("ratio").value(), 0.1); }},
      {"f", K::Float, false,
       [](const db::Row& r) {
         EXPECT_TRUE(std::holds_alternative<float>(*r.find("f")));
         EXPECT_EQ(r.get<double>("f").value(), 1.5);
       }},
      {"name", K::Text, false,
       [](const db::Row& r) {
         EXPECT_EQ(r.get<std::string>("name").value(), "Paracetamol \xF0\x9F\x92\x8A \xC3\xBC");
       }},
      {"body", K::Text, false,
       [](const db::Row& r) {
         auto v = r.get<std::string>("body").value();
         EXPECT_EQ(v.size(), body->size());
         EXPECT_TRUE(v == *body);
       }},
      {"raw", K::Blob, false,
       [](const db::Row& r) {
         EXPECT_EQ(r.get<std::string>("raw").value(), std::string(std::string_view("\0\xff\x01" "abc", 6)));
       }},
      {"kind", K::Text, false, [](const db::Row& r) { EXPECT_EQ(r.get<std::string>("kind").value(), "b"); }},
      {"day", K::Date, false,
       [](const db::Row& r) {
         auto d = r.get<db::Date>("day").value();
         EXPECT_EQ(std::tie(d.year, d.month, d.day), std::make_tuple(2024, 2, 29));
       }},
      {"span", K::Time, false,
       [](const db::Row& r) {
         auto t = r.get<db::Time>("span").value();
         EXPECT_TRUE(t.negative);
         EXPECT_EQ(std::tie(t.hours, t.minutes, t.seconds), std::make_tuple(100, 2, 3));
       }},
      {"at", K::DateTime, false,
       [](const db::Row& r) {
         auto t = r.get<db::DateTime>("at").value();
         EXPECT_EQ(std::tie(t.date.year, t.date.month, t.date.day, t.hours, t.minutes, t.seconds, t.micros),
                   std::make_tuple(2024, 12, 31, 23, 59, 58, 123456u));
       }},
      {"stamp", K::DateTime, false,
       [](const db::Row& r) {
         auto t = r.get<db::DateTime>("stamp").value();
         EXPECT_EQ(std::tie(t.date.year, t.hours, t.minutes, t.seconds), std::make_tuple(2030, 3, 4, 5));
       }},
      {"bits", K::Integer, true, [](const db::Row& r) { EXPECT_EQ(r.get<std::uint64_t>("bits").value(), 513u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const db::Column* col = nullptr;
    ASSERT_NE(row.find(c.column, &col), nullptr);
    EXPECT_EQ(col->kind, c.kind);
    EXPECT_EQ(col->is_unsigned, c.is_unsigned);
    c.check(row);
  }
  const db::Column* flag = nullptr;
  row.find("flag", &flag);
  EXPECT_EQ(flag->length, 1u);
  const db::Column* price = nullptr;
  row.find("harga", &price);
  EXPECT_EQ(price->decimals, 2u);
  EXPECT_EQ(row.find("price"), nullptr);  // the alias replaces the name
}

TEST_F(DbRowTest, NullCellsAreMonostateAndEmptyOptionals) {
  db::Row row = typed_row(2);
  ASSERT_EQ(row.size(), 18u);
  for (std::size_t i = 1; i < row.size(); ++i) {
    SCOPED_TRACE(row.column(i).name);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(row.at(i)));
  }
  EXPECT_EQ(row.get<std::optional<std::int64_t>>("big").value(), std::nullopt);
  EXPECT_EQ(row.get<std::optional<std::string>>("name").value(), std::nullopt);
  EXPECT_FALSE(row.get<std::optional<db::Decimal>>("harga").value().has_value());
  EXPECT_FALSE(row.get<std::optional<db::DateTime>>("at").value().has_value());
  EXPECT_EQ(row.get<std::optional<std::int32_t>>("qty").value(), std::nullopt);
  EXPECT_EQ(row.get<std::int32_t>("id").value(), 2);
}

TEST_F(DbRowTest, StrictDecodingRefusesWithColumnNames) {
  db::Row one = typed_row(1);
  db::Row two = typed_row(2);
  struct Case {
    const db::Row* row;
    std::function<std::string(const db::Row&)> read;
    std::string expected;
  };
  const Case cases[] = {
      {&two, [](auto& r) { return error_of(r.template get<db::Decimal>("harga")); }, "column `harga` is NULL"},
      {&two, [](auto& r) { return error_of(r.template get<std::int32_t>("qty")); }, "column `qty` is NULL"},
      {&one, [](auto& r) { return error_of(r.template get<std::string>("small_int")); },
       "column `small_int`: cannot read INT as text"},
      {&one, [](auto& r) { return error_of(r.template get<std::int32_t>("ubig")); },
       "column `ubig`: cannot read BIGINT UNSIGNED as int32"},
      {&one, [](auto& r) { return error_of(r.template get<std::int64_t>("ubig")); },
       "column `ubig`: cannot read BIGINT UNSIGNED as int64"},
      {&one, [](auto& r) { return error_of(r.template get<std::int8_t>("qty")); },
       "column `qty`: value 300 does not fit int8"},
      {&one, [](auto& r) { return error_of(r.template get<std::int32_t>("big")); },
       "column `big`: value -9223372036854775808 does not fit int32"},
      {&one, [](auto& r) { return error_of(r.template get<std::uint64_t>("big")); },
       "column `big`: cannot read BIGINT as uint64"},
      {&one, [](auto& r) { return error_of(r.template get<std::string>("harga")); },
       "column `harga`: cannot read DECIMAL as text"},
      {&one, [](auto& r) { return error_of(r.template get<double>("harga")); },
       "column `harga`: cannot read DECIMAL as double"},
      {&one, [](auto& r) { return error_of(r.template get<db::Decimal>("ratio")); },
       "column `ratio`: cannot read DOUBLE as decimal"},
      {&one, [](auto& r) { return error_of(r.template get<bool>("name")); },
       "column `name`: cannot read VARCHAR as bool"},
      {&one, [](auto& r) { return error_of(r.template get<db::DateTime>("day")); },
       "column `day`: cannot read DATE as datetime"},
      // An optional does not loosen the type check, even on NULL.
      {&two, [](auto& r) { return error_of(r.template get<std::optional<std::int32_t>>("name")); },
       "column `name`: cannot read VARCHAR as int32"},
      {&one, [](auto& r) { return error_of(r.template get<std::int32_t>("missing")); }, "no column named `missing`"},
      {&one, [](auto& r) { return error_of(r.template get<std::optional<std::string>>("missing")); },
       "no column named `missing`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.read(*c.row), c.expected);
  }
}

TEST_F(DbRowTest, ParametersBindByKind) {
  database->exec(
      "CREATE TABLE params (id INT AUTO_INCREMENT PRIMARY KEY, b TINYINT, i8 TINYINT, i32 INT, i64 BIGINT, "
      "u64 BIGINT UNSIGNED, d DOUBLE, sv VARCHAR(100), s VARCHAR(100), e VARCHAR(10), n INT, o INT)");
  const std::string quoted = "it's \"quoted\"; DROP TABLE params; --";
  auto ins = database->pool().execute(
      "INSERT INTO params (b, i8, i32, i64, u64, d, sv, s, e, n, o) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {false, std::int8_t{-128}, std::int32_t{2147483647}, std::int64_t{9007199254740993},
       std::numeric_limits<std::uint64_t>::max(), -2.5e-300, std::string_view(quoted), std::string("\xF0\x9F\x92\x8A"),
       std::string_view(""), db::opt(std::optional<std::int32_t>{}), db::opt(std::optional<std::int32_t>{5})});
  ASSERT_TRUE(ins) << ins.error().message;
  auto row = database->pool().fetch_one("SELECT * FROM params WHERE id = ?", {std::int64_t(ins->last_insert_id)});
  ASSERT_TRUE(row) << row.error().message;
  EXPECT_EQ(row->get<bool>("b").value(), false);
  EXPECT_EQ(row->get<std::int8_t>("i8").value(), -128);
  EXPECT_EQ(row->get<std::int32_t>("i32").value(), 2147483647);
  EXPECT_EQ(row->get<std::int64_t>("i64").value(), 9007199254740993);
  EXPECT_EQ(row->get<std::uint64_t>("u64").value(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(row->get<double>("d").value(), -2.5e-300);
  EXPECT_EQ(row->get<std::string>("sv").value(), quoted);
  EXPECT_EQ(row->get<std::string>("s").value(), "\xF0\x9F\x92\x8A");
  EXPECT_EQ(row->get<std::optional<std::string>>("e").value(), std::optional<std::string>(""));
  EXPECT_EQ(row->get<std::optional<std::int32_t>>("n").value(), std::nullopt);
  EXPECT_EQ(row->get<std::int32_t>("o").value(), 5);
  EXPECT_EQ(database->query_value("SELECT COUNT(*) FROM params"), "1");

  auto wrong = database->pool().execute("INSERT INTO params (b) VALUES (?)", {});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "statement expects 1 parameters, got 0");
}

TEST_F(DbRowTest, InsertIdsAndAffectedRows) {
  database->exec("CREATE TABLE ids (id BIGINT AUTO_INCREMENT PRIMARY KEY, v INT)");
  auto conn = database->pool().acquire();
  ASSERT_TRUE(conn);
  auto a = (*conn)->execute("INSERT INTO ids (v) VALUES (?)", {std::int32_t{1}});
  auto b = (*conn)->execute("INSERT INTO ids (v) VALUES (?)", {std::int32_t{2}});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->last_insert_id, 1u);
  EXPECT_EQ(b->last_insert_id, 2u);
  EXPECT_EQ(b->affected_rows, 1u);
  auto many = (*conn)->execute("INSERT INTO ids (v) VALUES (3), (4), (5)");
  ASSERT_TRUE(many);
  EXPECT_EQ(many->affected_rows, 3u);
  EXPECT_EQ(many->last_insert_id, 3u);  // the first id of the batch
  auto del = (*conn)->execute("DELETE FROM ids WHERE v > ?", {std::int32_t{3}});
  ASSERT_TRUE(del);
  EXPECT_EQ(del->affected_rows, 2u);
}

TEST_F(DbRowTest, FetchShapes) {
  auto conn = database->pool().acquire();
  ASSERT_TRUE(conn);
  auto all = (*conn)->fetch_all("SELECT id FROM seven WHERE id > ? ORDER BY id", {std::int32_t{4}});
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[2].get<std::int32_t>("id").value(), 7);

  // Only the first of several rows is kept; the rest must not stall the connection.
  auto first = (*conn)->fetch_optional("SELECT id FROM seven ORDER BY id");
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->get<std::int32_t>("id").value(), 1);
  auto after = (*conn)->fetch_one("SELECT COUNT(*) AS n FROM seven");
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_EQ(after->get<std::int64_t>("n").value(), 7);

  auto none = (*conn)->fetch_optional("SELECT id FROM seven WHERE id < 0");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  auto one = (*conn)->fetch_one("SELECT id FROM seven WHERE id < 0");
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().message, "query returned no rows");
}

TEST_F(DbRowTest, ServerErrorsCarryTextAndNumber) {
  auto conn = database->pool().acquire();
  ASSERT_TRUE(conn);
  auto syntax = (*conn)->fetch_all("SELEC 1");
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error().code, 1064u);
  EXPECT_NE(syntax.error().message.find("SQL syntax"), std::string::npos);

  auto dup = (*conn)->execute("INSERT INTO seven VALUES (?)", {std::int32_t{1}});
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().code, 1062u);
  EXPECT_NE(dup.error().message.find("Duplicate entry"), std::string::npos);

  EXPECT_FALSE((*conn)->broken());
  EXPECT_TRUE((*conn)->fetch_one("SELECT 1 AS one"));
  auto control = (*conn)->run_control("DELETE FROM seven");
  ASSERT_FALSE(control);
  EXPECT_EQ(database->query_value("SELECT COUNT(*) FROM seven"), "7");
}

TEST_F(DbRowTest, StatementsArePreparedOncePerConnection) {
  auto conn = database->pool().acquire();
  ASSERT_TRUE(conn);
  auto prepares = [&] {
    auto r = (*conn)->fetch_one(
        "SELECT VARIABLE_VALUE AS v FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'COM_STMT_PREPARE'");
    EXPECT_TRUE(r) << r.error().message;
    return r ? std::stoll(r->get<std::string>("v").value()) : -1;
  };
  long long before = prepares();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE((*conn)->fetch_one("SELECT id FROM seven WHERE id = ?", {std::int32_t{i + 1}}));
  EXPECT_EQ(prepares() - before, 1);
}

TEST_F(DbRowTest, ResultColumnsFollowTableChanges) {
  database->exec("CREATE TABLE altered (a INT); INSERT INTO altered VALUES (1)");
  auto conn = database->pool().acquire();
  ASSERT_TRUE(conn);
  auto before = (*conn)->fetch_one("SELECT * FROM altered");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->size(), 1u);
  database->exec("ALTER TABLE altered ADD COLUMN b VARCHAR(10) NOT NULL DEFAULT 'baru'");
  auto after = (*conn)->fetch_one("SELECT * FROM altered");
  ASSERT_TRUE(after) << after.error().message;
  ASSERT_EQ(after->size(), 2u);
  EXPECT_EQ(after->get<std::string>("b").value(), "baru");

  database->exec("ALTER TABLE altered MODIFY a VARCHAR(5)");  // same columns, new type
  auto retyped = (*conn)->fetch_one("SELECT * FROM altered");
  ASSERT_TRUE(retyped) << retyped.error().message;
  EXPECT_EQ(retyped->get<std::string>("a").value(), "1");
}

TEST_F(DbRowTest, NumericColumnReader) {
  auto& pool = database->pool();
  db::Row one = typed_row(1);
  db::Row two = typed_row(2);
  auto counts = pool.fetch_one("SELECT COUNT(*) AS n, CAST(-0.5 AS DECIMAL(5,2)) AS neg, 3 AS three FROM seven");
  auto empty = pool.fetch_one("SELECT SUM(price) AS total, SUM(ratio) AS dsum FROM typed WHERE id < 0");
  ASSERT_TRUE(counts && empty);

  auto cols = std::make_shared<std::vector<db::Column>>(std::vector<db::Column>{
      {"dtext", db::ColumnKind::Double}, {"dbad", db::ColumnKind::Double}, {"decbad", db::ColumnKind::Decimal}});
  db::Row handmade(cols, {std::string("2.25"), std::string("abc"), db::Decimal{"1,5"}});

  struct Case {
    const db::Row* row;
    const char* column;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {&one, "harga", 12500.5},         {&one, "ratio", 0.1},          {&one, "f", 1.5},
      {&counts.value(), "neg", -0.5},   {&two, "harga", std::nullopt}, {&two, "ratio", std::nullopt},
      {&two, "f", std::nullopt},        {&counts.value(), "n", std::nullopt},
      {&counts.value(), "three", std::nullopt},
      {&one, "small_int", std::nullopt}, {&one, "name", std::nullopt}, {&one, "day", std::nullopt},
      {&one, "nope", std::nullopt},     {&empty.value(), "total", std::nullopt},
      {&empty.value(), "dsum", std::nullopt},
      {&handmade, "dtext", 2.25},       {&handmade, "dbad", std::nullopt}, {&handmade, "decbad", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(db::ambil_kolom_angka(*c.row, c.column), c.expected.value_or(0.0));
    EXPECT_EQ(db::ambil_kolom_angka_opsional(*c.row, c.column), c.expected);
  }
}

TEST_F(DbRowTest, FirstColumnOfANameWinsInAnyReadingOrder) {
  auto row = database->pool().fetch_one("SELECT 1 AS a, 2 AS b, 3 AS a, 4 AS c");
  ASSERT_TRUE(row) << row.error().message;
  for (const char* order : {"abac", "cba", "bab", "aabbcc"}) {
    db::Row r = *row;
    for (const char* k = order; *k; ++k) {
      const std::int64_t expected = *k == 'a' ? 1 : *k == 'b' ? 2 : 4;
      EXPECT_EQ(r.get<std::int64_t>(std::string(1, *k)).value_or(-1), expected) << order << " at " << *k;
    }
  }
  EXPECT_FALSE(row->get<std::int64_t>("d"));
}

TEST_F(DbRowTest, RecordsReadByColumnName) {
  const char* sql = "SELECT id, name, price AS harga, flag FROM typed WHERE id = ?";
  auto one = db::read_optional<TypedRecord>(database->pool().fetch_optional(sql, {std::int32_t{1}}));
  ASSERT_TRUE(one) << one.error().message;
  ASSERT_TRUE(one->has_value());
  EXPECT_EQ((*one)->harga->text, "12500.50");
  EXPECT_EQ((*one)->flag, true);

  auto none = db::read_optional<TypedRecord>(database->pool().fetch_optional(sql, {std::int32_t{99}}));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  auto all = db::read_all<TypedRecord>(database->pool().fetch_all("SELECT id, name, price AS harga, flag FROM typed ORDER BY id"));
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_FALSE((*all)[1].name.has_value());

  // One field that does not fit fails the whole read, naming its column.
  auto strict = db::read_all<NeedsName>(database->pool().fetch_all("SELECT id, name FROM typed ORDER BY id"));
  ASSERT_FALSE(strict);
  EXPECT_NE(strict.error().message.find("name"), std::string::npos) << strict.error().message;
  auto missing = db::read_row<NeedsName>(typed_row(1));
  ASSERT_TRUE(missing) << missing.error().message;
  auto no_column = db::read_optional<NeedsName>(database->pool().fetch_optional("SELECT id FROM typed WHERE id = 1"));
  ASSERT_FALSE(no_column);

  // Rows read once give their texts up; what is read, and what is refused, stays the same.
  db::Row row = typed_row(1);
  auto copied = db::read_row<NeedsName>(row);
  auto moved = db::read_row<NeedsName>(std::move(row));
  ASSERT_TRUE(copied && moved);
  EXPECT_EQ(moved->name, copied->name);
  EXPECT_FALSE(moved->name.empty());
  const char* wrong = "SELECT id, id AS name FROM typed WHERE id = 1";
  auto refused_copy = db::read_row<NeedsName>(*database->pool().fetch_one(wrong));
  auto refused_move = db::read_optional<NeedsName>(database->pool().fetch_optional(wrong));
  ASSERT_FALSE(refused_copy);
  ASSERT_FALSE(refused_move);
  EXPECT_EQ(refused_move.error().message, refused_copy.error().message);
}

}  // namespace
