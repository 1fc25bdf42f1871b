// Keys and tokens, written from the vendors' published formats with synthetic bodies. Every key
// is put together at run time from its prefix and a made-up body, so no literal key sits in
// the sources; failures print the case's meaning, never the key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/testing/expected.hpp"
#include "recorder_core/capture/pii.hpp"
#include "recorder_core/capture/pii/internal/detectors.hpp"

namespace recorder_core::capture::pii {
namespace {

using base::testing::HoldsError;
using base::testing::HoldsValue;

constexpr std::string_view ALNUM = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view UPPER_DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view HEX = "0123456789abcdef";

// A made-up body of n characters drawn from the alphabet; mixed when the alphabet allows.
std::string body(std::string_view alphabet, std::size_t n, unsigned seed = 7) {
  std::string out;
  unsigned state = seed;
  for (std::size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    out += alphabet[(state >> 16) % alphabet.size()];
  }
  return out;
}

std::vector<std::string> secrets_in(const std::string& text) {
  std::vector<std::string> out;
  auto found = find(text);
  EXPECT_THAT(found, HoldsValue());
  if (!found) return out;
  for (const Found& f : *found) {
    if (f.kind == FoundKind::Secret) out.push_back(text.substr(f.range.start, f.range.end - f.range.start));
  }
  return out;
}

bool key_form_matches(const std::string& text) {
  auto m = SECRET().find(text);
  EXPECT_THAT(m, HoldsValue());
  return m && m->has_value();
}

using base::ascii::lower;
using base::ascii::upper;

struct KeyForm {
  const char* meaning;
  std::string prefix;
  std::string_view alphabet;
  std::size_t length;  // the body's length: the fewest allowed, or the exact one
  // How much shorter a body must be to fall outside the form: 1, more where the prefix's
  // last separator may be read as part of the body, or a sub-prefix as the plain form's body.
  std::size_t short_by;
  std::string wrong_case;   // the prefix with its case turned
  char outside;             // a character outside the body's alphabet
  std::string suffix = {};  // text the form needs after the body
};

std::vector<KeyForm> key_forms() {
  return {
      {"own key", std::string("qx_") + "v1_", ALNUM, 12, 2, "QX_V1_", '.'},
      {"OpenAI", std::string("sk") + "-", ALNUM, 20, 1, "SK-", '.'},
      {"OpenAI project", std::string("sk-") + "proj-", ALNUM, 20, 6, "SK-PROJ-", '.'},
      {"Anthropic", std::string("sk-") + "ant-", ALNUM, 20, 5, "SK-ANT-", '.'},
      {"Groq", std::string("gs") + "k_", ALNUM, 40, 1, "GSK_", '-'},
      {"Google OAuth client secret", std::string("GOCS") + "PX-", ALNUM, 20, 1, "gocspx-", '.'},
      {"Sentry organisation token", std::string("sntr") + "ys_", ALNUM, 40, 2, "SNTRYS_", '.'},
      {"Stripe live secret", std::string("sk_") + "live_", ALNUM, 16, 1, "SK_LIVE_", '-'},
      {"Stripe test restricted", std::string("rk_") + "test_", ALNUM, 16, 1, "RK_TEST_", '-'},
      {"Stripe webhook secret", std::string("whs") + "ec_", ALNUM, 16, 2, "WHSEC_", '.'},
      {"GitHub personal token", std::string("gh") + "p_", ALNUM, 30, 1, "GHP_", '-'},
      {"GitHub fine-grained token", std::string("github_") + "pat_", ALNUM, 30, 2, "GITHUB_PAT_", '-'},
      {"GitLab token", std::string("glp") + "at-", ALNUM, 20, 1, "GLPAT-", '.'},
      {"Slack bot token", std::string("xox") + "b-", ALNUM, 10, 1, "XOXB-", '.'},
      {"AWS access key id", std::string("AK") + "IA", UPPER_DIGITS, 16, 1, "akia", 'a'},
      {"Google API key", std::string("AI") + "za", ALNUM, 35, 1, "aiza", '.'},
      {"Hugging Face token", std::string("hf") + "_", ALNUM, 30, 1, "HF_", '-'},
      {"npm token", std::string("np") + "m_", ALNUM, 36, 1, "NPM_", '-'},
      {"Shopify admin token", std::string("shp") + "at_", HEX, 32, 1, "SHPAT_", 'g'},
      {"SendGrid key", std::string("S") + "G.", ALNUM, 16, 1, "sg.", '!', "." + body(ALNUM, 16, 3)},
      {"DigitalOcean token", std::string("dop_") + "v1_", HEX, 64, 1, "DOP_V1_", 'G'},
      {"PyPI token", std::string("pypi") + "-", ALNUM, 50, 1, "PYPI-", '.'},
      {"Resend key", std::string("r") + "e_", ALNUM, 20, 1, "RE_", '-'},
  };
}

TEST(Secrets, VendorKeysAndTheirNearMisses) {
  for (const KeyForm& form : key_forms()) {
    const std::string real = form.prefix + body(form.alphabet, form.length) + form.suffix;
    EXPECT_TRUE(secrets_in("use " + real + " here") == std::vector<std::string>{real}) << form.meaning;

    const std::string short_body = body(form.alphabet, form.length - form.short_by);
    std::string outside = body(form.alphabet, form.length);
    outside[form.length / 2] = form.outside;
    const std::vector<std::pair<const char*, std::string>> misses = {
        {"too short", form.prefix + short_body + form.suffix},
        {"prefix in the wrong case", form.wrong_case + body(form.alphabet, form.length) + form.suffix},
        {"a character outside the body's alphabet", form.prefix + outside + form.suffix},
    };
    for (const auto& [why, text] : misses) {
      bool matched = key_form_matches(text);
      if (std::string(form.meaning) == "Resend key") {
        matched = !secrets_in(text).empty();
      }
      EXPECT_FALSE(matched) << form.meaning << ": " << why;
    }
  }
}

TEST(Secrets, OwnKeySeparators) {
  const std::string rest = body(ALNUM, 24);
  for (const std::string& key :
       {std::string("qx_v1_") + rest, std::string("qx v1 ") + rest, std::string("qxv1") + rest}) {
    EXPECT_TRUE(secrets_in("key " + key) == std::vector<std::string>{key}) << "separator form " << key.size();
  }
}

std::string pem(std::string_view keyword, std::string_view algorithm, std::string_view label) {
  return std::string("-----") + std::string(keyword) + " " + std::string(algorithm) + std::string(label) +
         "-----";
}

TEST(Secrets, FixedForms) {
  const std::string jwt = "eyJ" + body(ALNUM, 20, 1) + "." + body(ALNUM, 30, 2) + "." + body(ALNUM, 43, 3);
  const std::string ghp = std::string("gh") + "p_" + body(ALNUM, 36);
  const std::string password = body(ALNUM, 10, 9);
  const std::string basic = std::string("dXNlcjpw") + "YXNzd29yZA==";  // "user:password" in Base64
  struct Case {
    const char* meaning;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a JSON web token", "token " + jwt, {jwt}},
      {"PEM opening line without an algorithm",
       pem("BEGIN", "", "PRIVATE KEY"),
       {pem("BEGIN", "", "PRIVATE KEY")}},
      {"PEM opening line with an algorithm",
       pem("BEGIN", "RSA ", "PRIVATE KEY"),
       {pem("BEGIN", "RSA ", "PRIVATE KEY")}},
      {"a public key's opening line", pem("BEGIN", "", "PUBLIC KEY"), {}},
      {"a bearer token holding a vendor key is one hit", "Authorization: Bearer " + ghp, {"Bearer " + ghp}},
      {"credentials in a URL, up to the at sign",
       "postgres://admin:" + password + "@db.example.com:5432/app",
       {"postgres://admin:" + password + "@"}},
      {"Basic with Base64", "Authorization: Basic " + basic, {"Basic " + basic}},
      {"Basic with a word", "Use Basic Authentication here", {}},
      {"a web-hook address with 6 digits",
       "https://hooks.example.com/services/T123456/Babcdefgh/XyZwVuTs",
       {"https://hooks.example.com/services/T123456/Babcdefgh/XyZwVuTs"}},
      {"a web-hook address with 5 digits",
       "https://hooks.example.com/services/T12345/Babcdefgh/XyZwVuTs",
       {}},
  };
  for (const auto& c : cases) EXPECT_TRUE(secrets_in(c.text) == c.expected) << c.meaning;
}

TEST(Secrets, RandomRuns) {
  const std::string random = body(ALNUM, 44, 11);
  const std::string hex = body(HEX, 40, 5);
  const std::string piece = body(ALNUM, 40, 13);
  const std::string short_piece = body(ALNUM, 35, 13);
  struct Case {
    const char* meaning;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"forty and more random characters, offered whole", "value " + random + " end", {random}},
      {"a hex piece between slashes, alone", "see files/" + hex + "/download", {hex}},
      {"the same hex run of its own", "see " + hex + " end", {}},
      {"after a top-level domain the domain counts as a word", "https://example.io/guide/" + piece, {piece}},
      {"the same path without a host", "path io/guide/" + piece, {"io/guide/" + piece}},
      {"no piece passes: the run is judged again without the host word",
       "https://example.io/guide/" + short_piece,
       {"io/guide/" + short_piece}},
  };
  for (const auto& c : cases) EXPECT_TRUE(secrets_in(c.text) == c.expected) << c.meaning;
}

TEST(Secrets, PiecesOfARun) {
  const std::string hex = body(HEX, 32, 5);
  const std::string run = "files/" + hex + "/x";
  EXPECT_EQ(secrets_in_a_run(run, 10), (std::vector<Range>{{16, 48}}));
  EXPECT_TRUE(secrets_in_a_run(hex, 0).empty()) << "a hex piece needs a slash in its run";
  EXPECT_TRUE(secrets_in_a_run(std::string(40, 'a') + "B1", 0).empty()) << "too many small letters in a row";
}

TEST(Secrets, NamedSecrets) {
  const std::string v = "aB3dE5fG";  // eight characters of mixed letters and digits
  struct Case {
    const char* meaning;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"DB_PWD", "DB_PWD=" + v, {v}},
      {"db.pwd", "db.pwd: " + v, {v}},
      {"dbpwd has no boundary", "dbpwd=" + v, {}},
      {"pwd alone", "pwd=" + v, {}},
      {"apiKey", "apiKey=" + v, {v}},
      {"API_KEY", "API_KEY=" + v, {v}},
      {"APIKEY", "APIKEY=" + v, {v}},
      {"monkey", "monkey=" + v, {}},
      {"quoted after a colon is strong", "const secret: \"" + v + "\"", {v}},
      {"primaryKey naming an identifier", "primaryKey = customer_id", {}},
      {"sort_key naming an identifier", "sort_key = created_at", {}},
      {"primaryKey with a random value", "primaryKey = " + v, {v}},
      {"publicKey", "publicKey = " + v, {}},
      {"public key", "public key: " + v, {}},
      {"a key shortcut", "hotKey = Ctrl+Shift+K", {}},
      {"a template", "apiKey = ${API_KEY}", {}},
      {"an environment reference", "password = process.env.DB_PASS", {}},
      {"an environ reference", "secret = os.environ", {}},
      {"a function call", "token = getToken(name)", {}},
      {"braces with a colon", "{ apiKey: myIdentifier }", {}},
      {"braces with an equals sign", "{ apiKey = myIdentifier }", {"myIdentifier"}},
      {"a code field on its own line", "apiKey: myIdentifier,", {}},
      {"a value in prose after a colon", "Your password: " + v, {v}},
  };
  for (const auto& c : cases) EXPECT_TRUE(secrets_in(c.text) == c.expected) << c.meaning;
  for (const char* word : {"disabled", "required", "optional", "automatic", "generated", "unlimited",
                           "inherited", "undefined", "configured"}) {
    EXPECT_TRUE(secrets_in(std::string("password = ") + word) == std::vector<std::string>{}) << word;
    EXPECT_TRUE(secrets_in(std::string("password = ") + upper(word)) == std::vector<std::string>{}) << word;
  }
}

TEST(Secrets, InvitationsAndLabelledKeys) {
  const std::string stripe = std::string("sk_") + "live_" + body(ALNUM, 24);
  struct Case {
    const char* meaning;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a plain word of 12 bytes", "https://example.com/invite/abcdefghijkl", {}},
      {"a code of 13 bytes", "https://example.com/invite/abcdefghijklm", {"abcdefghijklm"}},
      {"a code of 12 bytes that is no word", "https://example.com/invites/aB3dE5fG7hJ9", {"aB3dE5fG7hJ9"}},
      {"an invite parameter", "open ?invite=Qz81Kp", {"Qz81Kp"}},
      {"a labelled key no vendor form catches, without its label",
       "token: sk_AbCdEf GhIjKl MnOp",
       {"sk_AbCdEf GhIjKl MnOp"}},
      {"a labelled vendor key is the vendor key alone", "key: " + stripe + " (live mode)", {stripe}},
  };
  for (const auto& c : cases) EXPECT_TRUE(secrets_in(c.text) == c.expected) << c.meaning;
}

TEST(Secrets, WinOverlapsWithLaterKinds) {
  // A key whose body reads like an e-mail address is one secret; nothing else is kept.
  const std::string key = std::string("sk-") + body(ALNUM, 24);
  const std::string text = "key " + key + "@example.com";
  auto found = find(text);
  ASSERT_THAT(found, HoldsValue());
  for (const Found& f : *found) EXPECT_EQ(f.kind, FoundKind::Secret);
}

TEST(Secrets, KeyBody) {
  const std::string key_line = body(ALNUM, 64, 21);
  struct Case {
    const char* meaning;
    std::string line;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"a line of key material", key_line, true},
      {"key material shorter than 40 characters", key_line.substr(0, 39), false},
      {"small letters only", lower(std::string(64, 'A')), false},
      {"a key shape without a secret", std::string("0123456789").append(54, '7'), false},
      {"prose", "The quick brown fox jumps over the lazy dog again and again", false},
  };
  for (const auto& c : cases) {
    auto body_line = is_key_body(c.line);
    ASSERT_THAT(body_line, HoldsValue()) << c.meaning;
    EXPECT_EQ(*body_line, c.expected) << c.meaning;
  }
}

TEST(Secrets, WithheldReachesFind) {
  base::regex::set_match_limit_for_tests(50);
  const std::string line = "password = " + body(ALNUM, 64, 21);
  auto found = find(line);
  auto body_line = is_key_body(body(ALNUM, 64, 21));
  base::regex::reset_match_limit_for_tests();
  ASSERT_THAT(found, HoldsError(testing::_));
  EXPECT_EQ(found.error(), Withheld::search_limit);
  ASSERT_THAT(body_line, HoldsError(testing::_));
}

}  // namespace
}  // namespace recorder_core::capture::pii
