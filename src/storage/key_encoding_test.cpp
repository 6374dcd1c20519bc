// Key parts and whole keys against the examples of the encoding: signed
// decimals, digit codes, texts with and without a terminator, case
// folding, 16-bit integers, long texts with line breaks, the 173-byte
// stop, the typed form and the condition rule.

#include "storage/key_encoding.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/coding.h"

namespace zq {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Field entry byte 1 (kind and storage class) and byte 3 for a value type.
FieldValue value(uint8_t value_type, uint8_t storage_class, uint8_t byte3, const Bytes& bytes) {
  FieldValue v;
  v.value_type = value_type;
  v.entry[1] = storage_class;
  v.entry[3] = byte3;
  v.bytes = bytes;
  return v;
}

class Fields : public KeyFields {
 public:
  // Stores the bytes; the FieldValue's span is pointed at them.
  void set(int number, FieldValue v, Bytes bytes) {
    storage_[number] = std::move(bytes);
    v.bytes = storage_[number];
    fields_[number] = v;
  }
  void text(int number, const std::string& s, int width) {
    std::string padded = s;
    padded.resize(static_cast<size_t>(width), ' ');
    set(number, value(0, 0, static_cast<uint8_t>(width), {}), bytes_of(padded));
  }
  void long_text(int number, uint32_t pointer, Bytes stream) {
    Bytes p(3);
    put_u24(p.data(), pointer);
    set(number, value(3, FieldValue::kTextPointerClass, 0, {}), p);
    streams_[pointer] = std::move(stream);
  }
  std::optional<FieldValue> field_value(int number) override {
    auto it = fields_.find(number);
    if (it == fields_.end()) return std::nullopt;
    return it->second;
  }
  std::span<const uint8_t> long_text(uint32_t pointer) override {
    auto it = streams_.find(pointer);
    return it == streams_.end() ? std::span<const uint8_t>() : it->second;
  }

 private:
  std::map<int, FieldValue> fields_;
  std::map<int, Bytes> storage_;
  std::map<uint32_t, Bytes> streams_;
};

class KeyEncodingTest : public ::testing::Test {
 protected:
  KeyEncodingTest() : identity_(identity_table()), collation_(identity_, identity_) {}

  Bytes key(const std::vector<uint8_t>& field_numbers, KeyForm form = KeyForm::kSort) {
    KeyBuffer k;
    build_key(field_numbers, form, fields_, collation_, k);
    return Bytes(k.view().begin(), k.view().end());
  }
  Bytes part(const FieldValue& v) {
    KeyBuffer k;
    key_part(v, fields_, collation_, k);
    return Bytes(k.view().begin(), k.view().end());
  }

  CharacterTable identity_;
  Collation collation_;
  Fields fields_;
};

Bytes decimal_key(const char* text) {
  uint8_t out[9];
  const int n = encode_signed_decimal(decimal_parse(text), out);
  return Bytes(out, out + n);
}

TEST(KeyEncoding, SignedDecimalsSortByValue) {
  const std::vector<std::pair<const char*, Bytes>> examples = {
      {"-10", {0x3D, 0xDE, 0xFF}}, {"-1.5", {0x3E, 0xD9, 0xFF}}, {"-1", {0x3E, 0xDE, 0xFF}},
      {"0", {0x80, 0x00}},         {"0.5", {0xC0, 0x61, 0x00}},  {"1", {0xC1, 0x21, 0x00}},
      {"1.5", {0xC1, 0x26, 0x00}}, {"10", {0xC2, 0x21, 0x00}},
  };
  for (size_t i = 0; i < examples.size(); ++i) {
    EXPECT_EQ(decimal_key(examples[i].first), examples[i].second) << examples[i].first;
    if (i > 0) {
      EXPECT_LT(examples[i - 1].second, examples[i].second) << examples[i].first;
    }
  }
  // Fourteen digits keep every byte; the smallest magnitudes still sort
  // around zero; an unnormalized value and negative zero encode as their
  // normal forms.
  EXPECT_EQ(decimal_key("12345678901234").size(), 8u);
  EXPECT_LT(decimal_key("-0.00000001"), decimal_key("0"));
  EXPECT_LT(decimal_key("0"), decimal_key("0.00000001"));
  PackedDecimal unnormalized{{0x43, 0x01, 0x23, 0, 0, 0, 0, 0}};  // 0.0123e3
  uint8_t out[9];
  EXPECT_EQ(Bytes(out, out + encode_signed_decimal(unnormalized, out)), decimal_key("12.3"));
  const PackedDecimal negative_zero{{0x80, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(Bytes(out, out + encode_signed_decimal(negative_zero, out)), decimal_key("0"));
}

TEST(KeyEncoding, DigitCodesSortByLengthThenDigits) {
  auto code = [](const char* text, int n) {
    uint8_t out[80];
    const int length = encode_digit_code(decimal_parse(text), n, out);
    return Bytes(out, out + length);
  };
  EXPECT_EQ(code("42", 4), (Bytes{47, '4', '2'}));
  EXPECT_EQ(code("1234", 4), bytes_of("1234"));
  EXPECT_EQ(code("12345", 4), bytes_of("212345"));
  EXPECT_EQ(code("0", 4), Bytes{45});
  EXPECT_EQ(code("0.7", 4), code("0", 4)) << "the fraction is ignored";
  EXPECT_EQ(code("-42", 4), code("42", 4)) << "so is the sign";
  EXPECT_LT(code("0", 4), code("42", 4));
  EXPECT_LT(code("42", 4), code("1234", 4));
  EXPECT_LT(code("12345", 4), code("23456", 4));
}

TEST_F(KeyEncodingTest, TextsEndWithATerminatorOnlyWhenShorterThanTheirField) {
  fields_.text(1, "ABC", 5);
  fields_.text(2, "ABCD", 4);
  EXPECT_EQ(key({1}), (Bytes{'A', 'B', 'C', 0}));
  EXPECT_EQ(key({2}), bytes_of("ABCD"));
  // ABC before ABCD, whatever the fields after them hold.
  fields_.text(3, "ZZZ", 3);
  fields_.text(4, "ABCD", 5);
  fields_.text(5, "AAA", 3);
  EXPECT_LT(key({1, 3}), key({4, 5}));
}

TEST_F(KeyEncodingTest, ACaseFoldingTableMakesUpperAndLowerCaseEqual) {
  CharacterTable folding = identity_table();
  for (int c = 'a'; c <= 'z'; ++c) folding[c] = static_cast<uint8_t>(c - 32);
  const Collation folded(folding, folding);
  fields_.text(1, "Miller", 10);
  fields_.text(2, "MILLER", 10);
  KeyBuffer a, b;
  build_key(Bytes{1}, KeyForm::kSort, fields_, folded, a);
  build_key(Bytes{2}, KeyForm::kSort, fields_, folded, b);
  EXPECT_EQ(a, b);
}

TEST_F(KeyEncodingTest, SixteenBitIntegersGoHighByteFirst) {
  EXPECT_EQ(part(value(2, 4, 0, {0xFF, 0x00})), (Bytes{0x00, 0xFF}));
  EXPECT_EQ(part(value(2, 4, 0, {0x00, 0x01})), (Bytes{0x01, 0x00}));
  EXPECT_LT(part(value(2, 4, 0, {0xFF, 0x00})), part(value(2, 4, 0, {0x00, 0x01})));
  // A date: value type 3 in a 2-byte field, by day number.
  EXPECT_EQ(part(value(3, FieldValue::kDateClass, 0, {0x34, 0x12})), (Bytes{0x12, 0x34}));
}

TEST_F(KeyEncodingTest, NumbersOfEveryValueType) {
  Bytes i32(4);
  put_i32(i32.data(), -150);
  EXPECT_EQ(part(value(4, 12, 2, i32)), decimal_key("-1.5")) << "32-bit with 2 decimals";
  put_i32(i32.data(), 42);
  uint8_t code[80];
  const int n = encode_digit_code(decimal_parse("42"), 4, code);
  EXPECT_EQ(part(value(5, 12, 4, i32)), Bytes(code, code + n)) << "a code of 4 digits";
  // A time (a code without a digit count) keeps all its digits.
  put_i32(i32.data(), 9);
  const Bytes nine = part(value(5, 12, 0, i32));
  put_i32(i32.data(), 43200);
  EXPECT_LT(nine, part(value(5, 12, 0, i32)));
  Bytes d(8);
  decimal_parse("10").to_bytes(d.data());
  EXPECT_EQ(part(value(8, 28, 0, d)), decimal_key("10"));
  EXPECT_TRUE(part(value(1, 0, 3, bytes_of("ABC"))).empty()) << "value type 1 adds nothing";
}

TEST_F(KeyEncodingTest, LongTextsGiveTheirFirstCharactersWithLineBreaksAsZero) {
  // "AB", a line break, "C", an embedded code, the end.
  fields_.long_text(1, 77, {2, 'A', 'B', 255, 1, 'C', 254, 2, 'x', 'y', 0, 3, 'Z', 'Z', 'Z'});
  EXPECT_EQ(key({1}), (Bytes{'A', 'B', 0, 'C', 0}));
  // A pointer that names no object reads as a blank text.
  fields_.long_text(2, 0, {});
  EXPECT_EQ(key({2}), Bytes{0});
}

TEST_F(KeyEncodingTest, AKeyStopsAfterThePartThatCrosses173Bytes) {
  Bytes run = {78};
  for (int i = 0; i < 78; ++i) run.push_back(static_cast<uint8_t>('A' + i % 26));
  run.push_back(0);
  for (int f = 1; f <= 4; ++f) fields_.long_text(f, static_cast<uint32_t>(f), run);
  EXPECT_EQ(key({1, 2}).size(), 156u);
  EXPECT_EQ(key({1, 2, 3, 4}).size(), 234u) << "the third part crossed 173 and stays whole";
  // A part that would pass the 255 bytes of a key is cut there.
  fields_.text(5, std::string(200, 'T'), 200);
  EXPECT_EQ(key({1, 2, 5}).size(), 255u);
}

TEST_F(KeyEncodingTest, MissingFieldsAndLinkMarkersAddNothing) {
  fields_.text(1, "AB", 2);
  FieldValue marker = value(0, 0, 2, {});
  marker.entry[1] = FieldValue::kLinkMarkerKind;
  fields_.set(2, marker, bytes_of("XY"));
  EXPECT_EQ(key({0, 9, 2, 1}), bytes_of("AB"));
}

TEST_F(KeyEncodingTest, TheTypedFormCarriesTypeDecimalsAndCountedValues) {
  fields_.text(1, "AB", 3);
  Bytes d(8);
  decimal_parse("7").to_bytes(d.data());
  fields_.set(2, value(9, 28, 12, {}), d);
  Bytes want = {1, 0, 3, 'A', 'B', ' ', 10, 12, 8};
  want.insert(want.end(), d.begin(), d.end());
  want.push_back(0);  // the length counts one byte more
  EXPECT_EQ(key({1, 2}, KeyForm::kTyped), want);
}

TEST_F(KeyEncodingTest, AConditionalIndexLeavesOutRecordsWithEmptyConditionFields) {
  Bytes list = {10, 1, IndexDefinition::kConditional, 0, 0, 0, 1, 1, 2, 2, 3, 0};
  IndexDefinition index = IndexList(list).items().front();
  ASSERT_EQ(index.condition_fields.size(), 2u);
  fields_.text(1, "KEY", 5);
  fields_.text(2, "", 4);
  fields_.set(3, value(4, 12, 0, {}), Bytes(4, 0));
  KeyBuffer k;
  EXPECT_FALSE(build_index_key(index, fields_, collation_, k));
  EXPECT_EQ(k.length, 0);
  fields_.set(3, value(4, 12, 0, {}), Bytes{1, 0, 0, 0});
  EXPECT_TRUE(build_index_key(index, fields_, collation_, k));
  EXPECT_EQ(Bytes(k.view().begin(), k.view().end()), (Bytes{'K', 'E', 'Y', 0}));
}

TEST(IndexDefinitionList, ReadsItemsAndChangesFlagsAndRoots) {
  // Index 1 on fields 3 and 4; index 2 on field 5 with condition field 6.
  Bytes list = {9, 1, 0x01, 0x34, 0x12, 0x00, 2, 3, 4, 0, 9, 2, 0x05, 0, 0, 0, 1, 5, 1, 6, 0};
  IndexList indexes(list);
  const std::vector<IndexDefinition> items = indexes.items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].number, 1);
  EXPECT_EQ(items[0].root, 0x1234u);
  EXPECT_EQ(Bytes(items[0].key_fields.begin(), items[0].key_fields.end()), (Bytes{3, 4}));
  EXPECT_TRUE(items[0].condition_fields.empty());
  EXPECT_EQ(Bytes(items[1].condition_fields.begin(), items[1].condition_fields.end()), Bytes{6});
  EXPECT_EQ(indexes.find(0)->number, 1) << "0 names the first index";
  EXPECT_FALSE(indexes.find(7).has_value());
  indexes.set_flags(items[1], 0x03);
  indexes.set_root(items[1], 0x020100);
  EXPECT_EQ(indexes.find(2)->flags, 0x03);
  EXPECT_EQ(indexes.find(2)->root, 0x020100u);
  // An item cut short by its length has no fields past the cut.
  Bytes cut = {3, 4, 0x01, 0x07};
  EXPECT_EQ(IndexList(cut).items().front().root, 7u);
  EXPECT_TRUE(IndexList(cut).items().front().key_fields.empty());
}

}  // namespace
}  // namespace zq
