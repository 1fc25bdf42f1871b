// Sample values from synthetic real values: the makers, the numbering and the book in force.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder_core/capture/pii/internal/detectors.hpp"
#include "recorder_core/capture/sample/values.hpp"

namespace recorder_core::capture::sample {
namespace {

using redact::MarkKind;

TEST(SampleValue, EachKindsMakerFromTheValueAndItsNumber) {
  struct Case {
    const char* meaning;
    MarkKind kind;
    std::string value;
    std::size_t n;
    std::optional<std::string> sample;
  };
  const std::vector<Case> cases = {
      {"the first e-mail", MarkKind::email, "someone@mail.test", 0, "jane.doe@example.com"},
      {"the fifth e-mail", MarkKind::email, "someone@mail.test", 4, "test.user@example.com"},
      {"past the names", MarkKind::email, "someone@mail.test", 5, "user6@example.com"},
      {"written in capitals", MarkKind::email, "SOMEONE@MAIL.TEST", 1, "JOHN.DOE@EXAMPLE.COM"},
      {"no letters is not capitals", MarkKind::email, "1234@5678", 0, "jane.doe@example.com"},
      {"a country code stays", MarkKind::phone, "+49 170 1234567", 0, "+49 123 4567890"},
      {"a leading zero stays", MarkKind::phone, "030 1234567", 1, "023 4567890"},
      {"digits wrap from 9", MarkKind::phone, "(555) 123-4567", 8, "(901) 234-5678"},
      {"at most three code digits", MarkKind::phone, "+4915112345678", 0, "+4911234567890"},
      {"a listed card", MarkKind::card, "4111 1111 1111 1111", 1, "5555 5555 5555 4444"},
      {"the list wraps", MarkKind::card, "4111 1111 1111 1111", 5, "4242 4242 4242 4242"},
      {"13 digits are built", MarkKind::card, "4111-1111-1111-1", 0, "4222-2222-2222-2"},
      {"19 digits are built", MarkKind::card, "4111 1111 1111 1111 111", 0, "4222 2222 2222 2222 224"},
      {"a single digit stays", MarkKind::card, "card 7", 3, "card 7"},
      {"the country's example first", MarkKind::iban, "DE12 3456 7890 1234 5678 90", 0,
       "DE89 3704 0044 0532 0130 00"},
      {"a built account", MarkKind::iban, "DE12 3456 7890 1234 5678 90", 1, "DE79 0000 0000 0000 0000 02"},
      {"letters become X", MarkKind::iban, "GB33 BUKB 2020 1555 5555 55", 1, "GB22 XXXX 0000 0000 0000 02"},
      {"no example for the country", MarkKind::iban, "CZ65 0800 0000 1920 0014 5399", 0,
       "CZ52 0000 0000 0000 0000 0001"},
      {"lower case takes the sample's letters", MarkKind::iban, "gb33bukb20201555555555", 1,
       "GB22XXXX00000000000002"},
      {"too short an account stays", MarkKind::iban, "DE1", 0, "DE1"},
      {"a compound street keeps its ending", MarkKind::address, "Musterstraße 15a, 12345 Berlin", 0,
       "Samplestraße 12a, 12345 Example"},
      {"short capitals and street words stay", MarkKind::address, "221B Baker Street, London NW1 6XE", 0,
       "123B Sample Street, Example NW1 1XE"},
      {"a word in capitals", MarkKind::address, "MAIN ST 12", 4, "SAMPLE ST 56"},
      {"kept little words", MarkKind::address, "12 rue de la Paix", 1, "23 rue de la Sample"},
      {"a Cyrillic word", MarkKind::address, "ул. Ленина 5", 2, "ул. Пример 3"},
      {"a lower-case word", MarkKind::address, "baker lane 4", 0, "sample lane 1"},
      {"secrets get none", MarkKind::secret, "hunter2", 0, std::nullopt},
      {"password fields get none", MarkKind::password, "x", 0, std::nullopt},
      {"by-hand boxes get none", MarkKind::byHand, "x", 0, std::nullopt},
      {"settled boxes get none", MarkKind::settled, "x", 0, std::nullopt},
      {"unknown kinds get none", MarkKind::other, "x", 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sample_value(c.kind, c.value, c.n), c.sample) << c.meaning;
}

TEST(SampleValue, BuiltCardsPassTheLuhnTestAndBuiltAccountsTheirCheck) {
  for (std::size_t digits = 2; digits <= 19; ++digits) {
    const std::string card = sample_card(std::string(digits, '1'), 0);
    EXPECT_TRUE(pii::passes_luhn(card)) << card;
  }
  for (const auto& [digits, cards] : TABLE().cards)
    for (const std::string& card : cards) EXPECT_TRUE(pii::passes_luhn(card)) << card;
  for (const auto& [country, example] : TABLE().ibans) {
    EXPECT_TRUE(pii::iban_checks(example)) << example;
    for (std::size_t n : {0u, 1u, 9u, 99u, 12345u}) {
      const std::string built = sample_iban(example + "0", n);
      EXPECT_TRUE(pii::iban_checks(built)) << built;
      const std::string again = sample_iban(example, n);
      EXPECT_TRUE(pii::iban_checks(again)) << again;
    }
  }
}

TEST(Normalised, TwoWritingsOfOneValueShareAKey) {
  struct Case {
    SampleKind kind;
    std::string a;
    std::string b;
  };
  for (const Case& c : std::vector<Case>{
           {SampleKind::Email, "  Jane.Roe@Mail.Test\u00A0", "jane.roe@mail.test"},
           {SampleKind::Phone, "+49 30 123", "(49) 30-123"},
           {SampleKind::Card, "4111-1111", "4111 1111"},
           {SampleKind::Iban, "de12 3456", "DE123456"},
           {SampleKind::Address, " Baker\u2003 Street\t 4 ", "baker street 4"},
       })
    EXPECT_EQ(normalised(c.kind, c.a), normalised(c.kind, c.b)) << c.a;
  EXPECT_EQ(normalised(SampleKind::Phone, "+49 30 123"), "4930123");
  EXPECT_EQ(normalised(SampleKind::Address, " Baker\u2003 Street "), "baker street");
  EXPECT_NE(normalised(SampleKind::Email, "a@b.test"), normalised(SampleKind::Email, "a.b@test"));
}

TEST(IsJsSpace, TheEcmaScriptSet) {
  for (char32_t c : {U'\t', U'\r', U' ', U'\u00A0', U'\u1680', U'\u2000', U'\u200A', U'\u2028', U'\u202F',
                     U'\u205F', U'\u3000', U'\uFEFF'})
    EXPECT_TRUE(is_js_space(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U'a', U'\u0085', U'\u200B', U'\u180E', U'_'})
    EXPECT_FALSE(is_js_space(c)) << static_cast<unsigned>(c);
}

TEST(LaidOut, SelectedPlacesTakeTheSampleAndThoseBeyondItAreDropped) {
  const auto digits = [](char32_t c) { return c >= '0' && c <= '9'; };
  EXPECT_EQ(laid_out("9876", "12-34", digits), "98-76");
  EXPECT_EQ(laid_out("98", "12-34", digits), "98-");
  EXPECT_EQ(laid_out("987654", "12-34", digits), "98-76");
  EXPECT_EQ(counting(7, 5), "78901");
  EXPECT_EQ(counting(1, 0), "");
}

TEST(Book, NumbersNewValuesInTurnAndWithdrawsFromACount) {
  Book book;
  EXPECT_FALSE(book.holds(SampleKind::Email));
  EXPECT_EQ(book.numbered(SampleKind::Email, "A@mail.test"), 0u);
  EXPECT_EQ(book.numbered(SampleKind::Email, " a@mail.test "), 0u)
      << "case and space do not make a new value";
  EXPECT_EQ(book.numbered(SampleKind::Email, "b@mail.test"), 1u);
  EXPECT_EQ(book.numbered(SampleKind::Phone, "+49 30 123"), 0u) << "each kind numbers on its own";
  EXPECT_EQ(book.numbered(SampleKind::Phone, "(49) 30-123"), 0u);
  EXPECT_EQ(book.numbered(SampleKind::Email, "c@mail.test"), 2u);
  EXPECT_EQ(book.count(SampleKind::Email), 3u);

  book.back_to(SampleKind::Email, 1);
  EXPECT_EQ(book.count(SampleKind::Email), 1u);
  EXPECT_EQ(book.numbered(SampleKind::Email, "c@mail.test"), 1u) << "a withdrawn number is given again";
  EXPECT_EQ(book.numbered(SampleKind::Email, "a@mail.test"), 0u);
  book.back_to(SampleKind::Card, 0);
  EXPECT_FALSE(book.holds(SampleKind::Card));
  EXPECT_EQ(book.count(SampleKind::Phone), 1u);
}

TEST(InForce, BeginMakesANewBookOnlyWhenMaskingIsOn) {
  forget();
  EXPECT_FALSE(in_force());
  begin(true);
  const auto first = in_force();
  ASSERT_TRUE(first);
  (*first)->book.numbered(SampleKind::Email, "a@mail.test");
  EXPECT_EQ(in_force()->get(), first->get()) << "copies reach the same book";

  begin(true);
  ASSERT_TRUE(in_force());
  EXPECT_NE(in_force()->get(), first->get());
  EXPECT_EQ((*in_force())->book.count(SampleKind::Email), 0u) << "a recapture starts a new book";
  EXPECT_EQ((*first)->book.count(SampleKind::Email), 1u) << "a redaction under way keeps its own";

  begin(false);
  EXPECT_FALSE(in_force());
  begin(true);
  forget();
  EXPECT_FALSE(in_force());
}

TEST(SampleTable, ReadsItsObjectAndArrayFormsAndRefusesARepeatedKey) {
  EXPECT_EQ(TABLE().emailDomain, "example.com");
  EXPECT_EQ(TABLE().kinds, (std::vector<MarkKind>{MarkKind::email, MarkKind::phone, MarkKind::card,
                                                  MarkKind::iban, MarkKind::address}));
  EXPECT_EQ(TABLE().keepWords.size(), 81u);
  EXPECT_EQ(TABLE().keepSuffixes.front(), "straße");

  const auto array = parse_table(
      R"([["email"], ["a"], "example.org", {"16": ["4242424242424242"]}, {"DE": "DE89370400440532013000"},)"
      R"( ["Sample"], ["Пример"], ["street"], ["weg"]])");
  ASSERT_TRUE(array) << array.error().message;
  EXPECT_EQ(array->emailDomain, "example.org");
  EXPECT_EQ(array->cards.at("16").front(), "4242424242424242");

  EXPECT_FALSE(parse_table(R"([["email"], ["a"], "example.org"])")) << "a short array";
  EXPECT_FALSE(parse_table(R"("table")"));
  const std::string object =
      R"({"kinds": [], "emails": [], "emailDomain": "example.org", "cards": {}, "ibans": {}, "addressWords": [],)"
      R"( "addressWordsCyrillic": [], "keepWords": [], "keepSuffixes": [], "$comment": "skipped")";
  EXPECT_TRUE(parse_table(object + "}"));
  EXPECT_FALSE(parse_table(object + R"(, "emails": ["b"]})")) << "a repeated key";
  EXPECT_FALSE(parse_table(R"({"kinds": [], "emails": []})")) << "missing keys";
}

TEST(SampleTableDeathTest, ATableThatDoesNotReadStopsTheProcess) {
  EXPECT_DEATH(table_or_stop("{"), "the sample table reads");
  EXPECT_DEATH(table_or_stop(R"({"kinds": [], "kinds": []})"), "the sample table reads");
}

}  // namespace
}  // namespace recorder_core::capture::sample
