#include "base/seam.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class Greeter {
 public:
  virtual ~Greeter() = default;
  virtual std::string greet() = 0;
};

class Fixed : public Greeter {
 public:
  explicit Fixed(std::string word) : word_(std::move(word)) {}
  std::string greet() override { return word_; }

 private:
  std::string word_;
};

std::atomic<int> made{0};

base::Seam<Greeter>& greeter() {
  static base::Seam<Greeter> seam([] {
    ++made;
    return std::make_shared<Fixed>("system");
  });
  return seam;
}

TEST(Seam, TheDefaultIsMadeOnceOnFirstUse) {
  greeter().reset();
  made = 0;
  EXPECT_EQ(greeter().get()->greet(), "system");
  EXPECT_EQ(greeter().get()->greet(), "system");
  EXPECT_EQ(made, 1);
}

TEST(Seam, AScopedBackendComesOffAtScopeEnd) {
  Fixed test("test");
  {
    auto scoped = greeter().scoped(test);
    EXPECT_EQ(greeter().get()->greet(), "test");
    {
      auto inner = greeter().scoped(std::make_shared<Fixed>("inner"));
      EXPECT_EQ(greeter().get()->greet(), "inner");
    }
    EXPECT_EQ(greeter().get()->greet(), "test");
  }
  EXPECT_EQ(greeter().get()->greet(), "system");
}

TEST(Seam, InstallOnceTakesOnlyTheFirst) {
  greeter().reset();
  EXPECT_TRUE(greeter().install_once(std::make_shared<Fixed>("first")));
  EXPECT_FALSE(greeter().install_once(std::make_shared<Fixed>("second")));
  EXPECT_EQ(greeter().get()->greet(), "first");
  greeter().reset();
  EXPECT_EQ(greeter().get()->greet(), "system");
}

// A reader keeps the backend it got alive across a swap on another thread.
TEST(Seam, AReaderKeepsItsBackendAcrossASwap) {
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) greeter().install(std::make_shared<Fixed>("swapped"));
  });
  for (int i = 0; i < 2000; ++i) {
    auto g = greeter().get();
    EXPECT_FALSE(g->greet().empty());
  }
  stop = true;
  swapper.join();
  greeter().reset();
}

}  // namespace
