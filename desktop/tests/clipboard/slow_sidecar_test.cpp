// The watcher and the companion socket ask the Tier 2 sidecar with the state lock released.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "clipboard/mode2_watcher.hpp"
#include "clipboard/pipeline_fixture.hpp"
#include "ipc_socket/socket_handling.hpp"
#include "state/status_builder.hpp"
#include "tiers/tier_environment.hpp"

namespace quivra_desktop_lib::clipboard {
namespace {

using namespace testing;  // NOLINT(google-build-using-namespace): the fixture's apps and texts
using nlohmann::json;

// A sidecar that holds its answer until the test lets it go, or for 2 s at most. What happens
// meanwhile is told apart by the order of events, not by how long anything took.
class SlowSidecar : public PipelineFixture {
 protected:
  SlowSidecar() {
    auto reply = quivra_test::FakeLoopbackServer::Reply::whole(
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"spans\":[]}");
    reply.before_send = [this] {
      std::unique_lock lock(mutex_);
      asked_ = true;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(2), [this] { return released_; });
      if (std::exchange(shred_while_asked_, false)) lock_state(*state_)->shred_all_ram();
      order_.emplace_back("sidecar answered");
    };
    sidecar_.on("POST /extract", reply);
    with_state([this](state::InnerState& s) {
      s.tiers.tier2_gliner_enabled = true;
      s.tiers.tier2_port = sidecar_.port();
    });
    desktop_->set_front_app(kChrome);
  }

  // The two scrubs under test; public so the cases can name them.
 public:
  // A scrub as the watcher runs it on a copy of kT2.
  std::thread watcher_scrubs() {
    local_ = watcher_init(app_);
    desktop_->copy_text(kT2);
    return std::thread([this] { (void)watcher_on_clipboard_change(app_, local_); });
  }
  // A scrub as the companion socket runs it on kT2; the reply lands in `reply_`.
  std::thread socket_scrubs() {
    return std::thread([this] {
      const auto line = ipc_socket::handle_request_line(
          json{{"op", "sanitize"}, {"text", kT2}}.dump(), services());
      reply_ = json::parse(line.view());
    });
  }

 protected:
  ipc_socket::SocketServices services() {
    return ipc_socket::SocketServices{*state_, *platform_, socket_tiers_};
  }

  void wait_until_asked() {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(20), [this] { return asked_; }));
  }
  void record(std::string event) {
    std::lock_guard lock(mutex_);
    order_.push_back(std::move(event));
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  quivra_test::FakeLoopbackServer sidecar_;
  const tiers::TierEnvironment socket_tiers_ = tiers::tier_environment(app_);
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool released_ = false;
  bool shred_while_asked_ = false;
  std::vector<std::string> order_;
  json reply_;
  WatcherLocal local_;
};

struct Scrubber {
  const char* name;
  std::thread (SlowSidecar::*start)();
};

const Scrubber kScrubbers[] = {{"watcher", &SlowSidecar::watcher_scrubs},
                               {"socket", &SlowSidecar::socket_scrubs}};

class SlowSidecarScrub : public SlowSidecar, public ::testing::WithParamInterface<Scrubber> {};

TEST_P(SlowSidecarScrub, PingAndStatusDoNotWaitForIt) {
  std::thread scrub = (this->*GetParam().start)();
  wait_until_asked();

  const auto ping =
      json::parse(ipc_socket::handle_request_line(R"({"op":"ping"})", services()).view());
  EXPECT_EQ(ping["ok"], true);
  record("ping answered");
  const auto status =
      build_status_lock_free(app_, [](const tiers::TierConfig&, const tiers::TierEnvironment&) {
        return tiers::TierRuntimeStatus{};
      });
  EXPECT_TRUE(status.has_value());
  record("status answered");
  release();
  scrub.join();

  EXPECT_EQ(order_,
            (std::vector<std::string>{"ping answered", "status answered", "sidecar answered"}));
  // The scrub itself still finished on the vault it found afterwards.
  if (std::string_view(GetParam().name) == "watcher") {
    EXPECT_EQ(clipboard(), kT2Twin);
  } else {
    EXPECT_EQ(reply_["sanitized_text"], kT2Twin);
  }
}

// A shred while the sidecar works takes the vault the scrub was planned on: the socket answers as
// the shredded vault does, and the watcher reads the copy again and clears it as a copy made after
// a shred, rather than leave the real text unscrubbed.
TEST_P(SlowSidecarScrub, AShredMeanwhileDropsThePlannedResult) {
  shred_while_asked_ = true;
  release();
  std::thread scrub = (this->*GetParam().start)();
  scrub.join();

  if (std::string_view(GetParam().name) == "watcher") {
    EXPECT_EQ(clipboard(), kT2);
    EXPECT_TRUE(history_ids().empty());
    clock_->advance(kWatcherInterval);
    (void)watcher_on_clipboard_change(app_, local_);
    EXPECT_TRUE(desktop_->item_types()->empty());
    EXPECT_TRUE(history_ids().empty());
  } else {
    EXPECT_EQ(reply_["blocked"], true);
    EXPECT_EQ(reply_["block_reason"],
              "SessionVault has been cryptographically shredded (HTTP 410 Gone).");
    EXPECT_EQ(reply_["sanitized_text"], "");
  }
}

// An engine that trickles its answer keeps a copy waiting only until a newer copy arrives: the
// newer one is screened at once, and the older one, no longer on the clipboard, is recorded with
// the built-in recogniser alone. The fixture's Tier 2 time-out is longer than the test waits, so
// only the newer copy can have ended the first wait.
class TricklingSidecar : public PipelineFixture {};

TEST_F(TricklingSidecar, ANewerCopyEndsTheWaitAndIsScreenedAtOnce) {
  constexpr std::string_view kPayment = "Pay CH93 0076 2011 6238 5295 7 by Friday";
  constexpr std::string_view kSafePayment = "Pay [IBAN_1] by Friday";
  std::optional<std::jthread> watcher;  // stopped after the sidecar, whatever the outcome
  quivra_test::FakeLoopbackServer sidecar;
  sidecar.once("POST /extract",
               quivra_test::FakeLoopbackServer::Reply::trickle(
                   "HTTP/1.1 200 OK\r\n\r\n" + std::string(5000, ' ') + "{\"spans\":[]}",
                   std::chrono::milliseconds(20)));
  sidecar.on("POST /extract", quivra_test::FakeLoopbackServer::Reply::whole(
                                  "HTTP/1.1 200 OK\r\n\r\n{\"spans\":[]}"));
  with_state([&sidecar](state::InnerState& s) {
    s.tiers.tier2_gliner_enabled = true;
    s.tiers.tier2_port = sidecar.port();
  });
  desktop_->set_front_app(kChrome);
  watcher.emplace([this, local = watcher_init(app_)](std::stop_token stop) {
    run_mode2_watcher(app_, local, std::chrono::hours(1), std::move(stop));
  });

  desktop_->copy_text(kT2);
  ASSERT_TRUE(sidecar.wait_for_requests(1, std::chrono::seconds(20)));
  // Late enough after the first copy to be read as soon as the watcher is free.
  clock_->advance(kWatcherInterval);
  desktop_->copy_text(kPayment);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (clipboard() != kSafePayment && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  EXPECT_EQ(clipboard(), kSafePayment);
  // The newer copy still asked the sidecar, which answered it; the trickle never finished.
  EXPECT_EQ(sidecar.requests().size(), 2u);
  EXPECT_EQ(sidecar.replies_finished(), 1);
  EXPECT_EQ(history_ids(), (std::vector<std::string>{"clip-2", "clip-1"}));
}

std::string scrubber_name(const ::testing::TestParamInfo<Scrubber>& param_info) {
  return param_info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Scrubbers, SlowSidecarScrub, ::testing::ValuesIn(kScrubbers),
                         scrubber_name);

}  // namespace
}  // namespace quivra_desktop_lib::clipboard
