// The real program, built to read its addresses from a file, against a loopback HTTPS server
// under a test authority: a start at login offers the release the manifest names, installs the
// signed release in place of a scratch copy of itself and starts it again; and Help's feedback
// form sends a typed message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/certificates.hpp"
#include "base/testing/https_server.hpp"
#include "pictures.hpp"
#include "programs.hpp"
#include "shell/testing/minisign_tool.hpp"
#include "webdriver.hpp"

namespace {

namespace fs = std::filesystem;
using base::testing::answer_with;
using base::testing::HttpsServer;
using base::testing::Peer;
using shell::testing::Desktop;
using shell::testing::Json;
using shell::testing::settle;
using orlumo_testing::read_file;

const std::string kUpdateIpc = "globalThis.__TRAVOLINE_IPC__";

// `done` asked until it holds, for at most `seconds`.
bool comes_within(const std::function<bool()>& done, int seconds = 60) {
  return shell::testing::within(std::chrono::seconds(seconds), done);
}

// A scratch folder, removed with the test.
struct UpdateScratch {
  fs::path dir;
  UpdateScratch() {
    std::string templ = (fs::temp_directory_path() / "orlumo-update.XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("no scratch folder");
    dir = templ;
  }
  ~UpdateScratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The server's side: what each path answers, and every request it read, whole.
class LoopbackService {
 public:
  using Answer = std::function<std::string(const std::string& request)>;
  explicit LoopbackService(const base::testing::Identity& identity) : server_(identity) {
    server_.then([this](Peer& p) {
      while (true) {
        std::string request = p.read_head();
        std::string lower = request;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (auto at = lower.find("\r\ncontent-length: "); at != std::string::npos)
          request += p.read_bytes(std::stoul(lower.substr(at + 18)));
        const std::string path = request.substr(request.find(' ') + 1, request.find(' ', request.find(' ') + 1) -
                                                                            request.find(' ') - 1);
        Answer answer;
        {
          std::lock_guard lock(mutex_);
          heard_.push_back(request);
          if (auto it = answers_.find(path); it != answers_.end()) answer = it->second;
        }
        p.send(answer ? answer(request) : answer_with(404, "not here"));
      }
    });
  }
  void answer(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  std::vector<std::string> heard() const {
    std::lock_guard lock(mutex_);
    return heard_;
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(server_.port()) + path; }

 private:
  HttpsServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<std::string> heard_;
};

// The addresses file the test build reads, named by ORLUMO_TEST_ADDRESSES for what the test
// starts from here on.
void write_test_addresses(const fs::path& file, const Json& addresses) {
  std::ofstream(file) << addresses.dump();
  setenv("ORLUMO_TEST_ADDRESSES", file.c_str(), 1);
}

// The program at `path`: a hard link to the test build where the folder allows, else a copy.
void place_test_program(const fs::path& path) {
  std::error_code ec;
  fs::create_hard_link(ORLUMO_TEST_ADDRESSES_BINARY, path, ec);
  if (ec) fs::copy_file(ORLUMO_TEST_ADDRESSES_BINARY, path);
}

class DrivenPage {
 public:
  explicit DrivenPage(shell::testing::Session& session) : session_(session) {}
  Json run(const std::string& promise) {
    auto answer = session_.execute_async(settle(promise));
    return answer ? *answer : Json();
  }
  Json read(const std::string& expression) { return run("Promise.resolve(" + expression + ")")["ok"]; }
  bool shows(const std::string& expression, int seconds = 60) {
    return comes_within([&] { return read(expression) == Json(true); }, seconds);
  }
  bool click(const std::string& css) {
    auto clicked = session_.click(css);
    EXPECT_TRUE(clicked.has_value()) << css << ": " << (clicked ? "" : clicked.error());
    return clicked.has_value();
  }

 private:
  shell::testing::Session& session_;
};

std::optional<shell::testing::TopWindow> shown_titled(const std::string& display, const std::string& title) {
  for (auto& w : shell::testing::top_windows(display))
    if (w.viewable && w.title == title) return w;
  return std::nullopt;
}

TEST(OrlumoUpdate, AStartAtLoginOffersTheReleaseAndInstallsItInPlaceOfItself) {
  UpdateScratch scratch;
  auto key = shell::testing::MinisignKey::make(scratch.dir);
  if (!key) GTEST_SKIP() << "the minisign tool could not make a key (is Debian's minisign installed?)";
  const auto authority = base::testing::authority();
  base::testing::write_pem((scratch.dir / "roots.pem").string(), authority);
  LoopbackService service(base::testing::signed_by(authority));

  // The release: a script that notes the arguments it was started with.
  const fs::path program = scratch.dir / "orlumo";
  const fs::path noted = scratch.dir / "started-with";
  place_test_program(program);
  const std::string release = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + noted.string() + "'\n";
  const std::string signature = key->sign(release, "timestamp:1700000000\tfile:orlumo\tversion:99.0.0");
  ASSERT_FALSE(signature.empty());
  const Json manifest = {{"version", "99.0.0"},
                         {"notes", "Faster steps.\nA clearer review window."},
                         {"platforms", {{"linux-x86_64", {{"url", service.url("/orlumo-99")}, {"signature", signature}}}}}};
  service.answer("/orlumo/update.json", [&](const std::string&) { return answer_with(200, manifest.dump()); });
  service.answer("/orlumo-99", [&](const std::string&) { return answer_with(200, release); });
  write_test_addresses(scratch.dir / "addresses.json", {{"updateManifest", service.url("/orlumo/update.json")},
                                                   {"updateKey", key->configured()},
                                                   {"trust", (scratch.dir / "roots.pem").string()}});

  auto desktop = Desktop::shared();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  shell::testing::OwnFolders folders(**desktop);
  auto session = (*desktop)->session(program.string(), {"--at-login", "--automation=update"});
  ASSERT_TRUE(session.has_value()) << session.error();
  DrivenPage page(**session);

  // The first tick, 10 s after start, checks and offers the release in its window.
  ASSERT_TRUE(comes_within([&] { return shown_titled((*desktop)->display(), "Software Update").has_value(); }))
      << "the offer never showed";
  ASSERT_TRUE(page.shows("document.querySelector('.update-heading')?.textContent === "
                         "'A new version of Travoline Orlumo is available'"));
  EXPECT_TRUE(page.shows("document.querySelector('.update-notes')?.textContent === "
                         "'Faster steps.\\nA clearer review window.'"));
  EXPECT_EQ(page.run(kUpdateIpc + ".invoke('update_state', {})")["ok"]["version"], "99.0.0");
  page.run("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))");
  auto shot = shell::testing::screenshot(**session, "update-offer");
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  if (auto window = shown_titled((*desktop)->display(), "Software Update")) {
    auto grabbed = shell::testing::grab_window((*desktop)->display(), window->id, "update-window");
    EXPECT_TRUE(grabbed.has_value()) << (grabbed ? "" : grabbed.error());
  }
  const auto heard = service.heard();
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(heard[0].starts_with("GET /orlumo/update.json HTTP/1.1\r\n")) << heard[0];

  // "Install and restart": downloaded, verified, the copy replaced, started again without
  // "--at-login".
  // The program may end before the driver answers the click: what it did shows below.
  ASSERT_TRUE(page.shows("document.activeElement?.textContent === 'Install and restart'"));
  (void)(*session)->click(".update-buttons button.primary");
  ASSERT_TRUE(comes_within([&] { return fs::exists(noted); })) << "the installed release never started";
  EXPECT_TRUE(comes_within([&] { return read_file(noted) == "--automation=update\n"; })) << read_file(noted);
  EXPECT_EQ(read_file(program), release);
  EXPECT_EQ(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_FALSE(fs::exists(scratch.dir / "orlumo.partial"));
  EXPECT_TRUE(fs::exists(ORLUMO_TEST_ADDRESSES_BINARY)) << "the build's own program stays";
  session->reset();
}

TEST(OrlumoFeedback, HelpsFormSendsATypedMessageAsTheBody) {
  UpdateScratch scratch;
  const auto authority = base::testing::authority();
  base::testing::write_pem((scratch.dir / "roots.pem").string(), authority);
  LoopbackService service(base::testing::signed_by(authority));
  service.answer("/feedback", [](const std::string&) { return answer_with(202, "{}"); });
  write_test_addresses(scratch.dir / "addresses.json",
                  {{"feedback", service.url("/feedback")}, {"trust", (scratch.dir / "roots.pem").string()}});

  auto desktop = Desktop::shared();
  if (!desktop) GTEST_SKIP() << "the desktop cannot start here: " << desktop.error();
  shell::testing::OwnFolders folders(**desktop);
  auto session = (*desktop)->session(ORLUMO_TEST_ADDRESSES_BINARY, {"--automation=settings"});
  ASSERT_TRUE(session.has_value()) << session.error();
  DrivenPage page(**session);
  ASSERT_TRUE(page.shows("document.querySelector('.settings-nav') !== null"));
  const Json view = page.run(kUpdateIpc + ".invoke('help_view', {})")["ok"];
  ASSERT_EQ(view["sender"]["availability"], "ready") << view.dump();
  const std::string details = view["details"];
  EXPECT_TRUE(details.starts_with("Travoline Orlumo ")) << details;

  ASSERT_TRUE(page.click("nav.settings-sidebar button:last-of-type"));
  ASSERT_TRUE(page.shows("!document.getElementById('help').hidden"));
  ASSERT_TRUE(page.shows("[...document.querySelectorAll('#help button')].some((b) => "
                         "b.textContent === 'Send feedback…' && !b.disabled)"));
  ASSERT_TRUE(page.click("#help .settings-row:first-child button"));
  ASSERT_TRUE(page.shows("document.querySelector('.feedback-sheet textarea') === document.activeElement"));
  page.read("(() => { const box = document.querySelector('.feedback-sheet textarea');"
            " box.value = 'The export stops at step 3. Größe: 5 MB'; box.dispatchEvent(new Event('input', { bubbles: true }));"
            " return true; })()");
  ASSERT_TRUE(page.click("[role=radio]:nth-of-type(2)"));
  ASSERT_TRUE(page.shows("!document.querySelector('.feedback-footer button.primary').disabled"));
  auto shot = shell::testing::screenshot(**session, "feedback-form");
  EXPECT_TRUE(shot.has_value()) << (shot ? "" : shot.error());
  ASSERT_TRUE(page.click(".feedback-footer button.primary"));
  ASSERT_TRUE(page.shows("document.querySelector('#help [role=status]')?.textContent === "
                         "'✓ Thanks. Your feedback was sent.'"))
      << "the sent line never showed";

  std::optional<std::string> posted;
  for (const std::string& request : service.heard())
    if (request.starts_with("POST /feedback HTTP/1.1\r\n")) posted = request;
  ASSERT_TRUE(posted.has_value());
  EXPECT_NE(posted->find("\r\ncontent-type: application/json\r\n"), std::string::npos) << *posted;
  const std::string body = posted->substr(posted->find("\r\n\r\n") + 4);
  nlohmann::ordered_json sent = nlohmann::ordered_json::object();
  sent["kind"] = "bug";
  sent["area"] = "general";
  sent["message"] = "The export stops at step 3. Größe: 5 MB";
  sent["client"] = details;
  EXPECT_EQ(body, sent.dump()) << "the body, its keys in this order";
}

}  // namespace
