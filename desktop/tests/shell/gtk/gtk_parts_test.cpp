// The GTK shell's parts that need no display: addresses of the pages, the keybinder form of
// accelerators, reading bridge messages, the private runtime folder, the alert window's cut and
// its countdown.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "shell/gtk/app_scheme.hpp"
#include "shell/gtk/countdown_bar.hpp"
#include "shell/gtk/gui_harness.hpp"
#include "shell/gtk/keybinder_accelerator.hpp"
#include "shell/gtk/page_call.hpp"
#include "shell/gtk/private_directory.hpp"
#include "shell/gtk/process_hardening.hpp"
#include "shell/gtk/window_entrance.hpp"
#include "shell/gtk/window_reveal.hpp"

namespace quivra_desktop_lib::shell::gtk {
namespace {

TEST(GtkPartsTest, PageAddressesStayOnTheApplicationsOrigin) {
  EXPECT_EQ(app_page_uri("index.html"), "quivra://app/index.html");
  EXPECT_EQ(app_page_uri("/?mode=hud"), "quivra://app/?mode=hud");

  struct Row {
    std::string uri;
    std::optional<std::string> target;
  };
  const std::vector<Row> rows = {
      {"quivra://app/index.html", "/index.html"},
      {"quivra://app/?mode=toast", "/?mode=toast"},
      {"quivra://app/assets/x.js#frag", "/assets/x.js"},
      {"quivra://app", std::nullopt},
      {"quivra://app.evil/index.html", std::nullopt},
      {"quivra://app:8080/index.html", std::nullopt},
      {"quivra://app@evil/", std::nullopt},
      {"QUIVRA://app/index.html", std::nullopt},
      {"http://app/index.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.uri);
    const auto target = app_request_target(row.uri);
    // The result is turned into optional<string> so that it compares directly with the row.
    EXPECT_EQ(target ? std::optional<std::string>(*target) : std::nullopt, row.target);
  }
}

// keybinder_accelerator writes each modifier in angle brackets before the key and uses keybinder
// key names, such as PageUp to Page_Up, Enter to Return, Space to space and backquote to grave.
TEST(GtkPartsTest, AcceleratorsBecomeKeybinderStrings) {
  struct Row {
    std::string accelerator;
    std::string keybinder;
  };
  const std::vector<Row> rows = {
      {"CmdOrCtrl+Shift+V", "<Ctrl><Shift>V"},
      {"CmdOrCtrl+Shift+H", "<Ctrl><Shift>H"},
      {"Super+Alt+PageUp", "<Alt><Super>Page_Up"},
      {"Ctrl+Enter", "<Ctrl>Return"},
      {"Shift+Space", "<Shift>space"},
      {"Ctrl+`", "<Ctrl>grave"},
      {"Ctrl+'", "<Ctrl>apostrophe"},
      {"F12", "F12"},
      {"Ctrl+7", "<Ctrl>7"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.accelerator);
    const auto parsed = parse_accelerator(row.accelerator);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(keybinder_accelerator(*parsed), row.keybinder);
  }
}

TEST(GtkPartsTest, PageMessagesFollowTheBridgeFormat) {
  struct Row {
    std::string name;
    std::string message;
    std::optional<std::string> command;  // none: refused
    std::string args;                    // compact JSON of the arguments when taken
  };
  // Missing or null args both give JSON null, args must be an object when given, and with
  // duplicate keys the later one wins. Invalid UTF-8 and 100 levels of nesting are refused.
  const std::vector<Row> rows = {
      {"call with arguments", R"({"cmd":"sanitize_text","args":{"input":"Anna","x":[1]}})",
       "sanitize_text", R"({"input":"Anna","x":[1]})"},
      {"call without arguments", R"({"cmd":"get_desktop_status"})", "get_desktop_status", "null"},
      {"null arguments", R"({"cmd":"shred_vault","args":null})", "shred_vault", "null"},
      {"later key wins", R"({"cmd":"a","args":{"k":1,"k":2},"cmd":"b"})", "b", R"({"k":2})"},
      {"not JSON", "get_desktop_status", std::nullopt, ""},
      {"not an object", R"(["cmd"])", std::nullopt, ""},
      {"name not text", R"({"cmd":7})", std::nullopt, ""},
      {"arguments an array", R"({"cmd":"x","args":[1]})", std::nullopt, ""},
      {"invalid UTF-8", "{\"cmd\":\"x\",\"args\":{\"t\":\"\xff\"}}", std::nullopt, ""},
      {"nested too deeply",
       R"({"cmd":"x","args":)" + std::string(100, '[') + std::string(100, ']') + "}", std::nullopt,
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto call = read_page_call(row.message);
    ASSERT_EQ(call.has_value(), row.command.has_value());
    if (!call) {
      // A refusal's error text must not repeat the page's argument data; "Anna" appears only
      // inside args.
      EXPECT_EQ(call.error().find("Anna"), std::string::npos);
      continue;
    }
    EXPECT_EQ(call->name, *row.command);
    // dump() gives compact JSON, which is compared with the row's args text.
    const auto dumped = call->args.dump();
    EXPECT_EQ(std::string_view(dumped), row.args);
  }
}

// runtime_directory uses XDG_RUNTIME_DIR plus "/quivra" only when it is an absolute path.
// Otherwise it falls back to /tmp/quivra-<euid>, and QUIVRA_SOCKET does not change the result.
TEST(GtkPartsTest, RuntimeFolderFollowsTheEnvironment) {
  EXPECT_EQ(runtime_directory(Environment::with({{"XDG_RUNTIME_DIR", "/run/user/1000"}})),
            "/run/user/1000/quivra");
  const std::string fallback = "/tmp/quivra-" + std::to_string(geteuid());
  EXPECT_EQ(runtime_directory(Environment::with({})), fallback);
  EXPECT_EQ(runtime_directory(Environment::with({{"XDG_RUNTIME_DIR", "relative"}})), fallback);
  EXPECT_EQ(runtime_directory(Environment::with({{"XDG_RUNTIME_DIR", ""}})), fallback);
  EXPECT_EQ(runtime_directory(Environment::with(
                {{"XDG_RUNTIME_DIR", "/run/user/1"}, {"QUIVRA_SOCKET", "/elsewhere/q.sock"}})),
            "/run/user/1/quivra");
}

TEST(GtkPartsTest, PrivateFolderIsMadeOrRefused) {
  const auto base = quivra_gtk_test::make_private_temp_dir("quivra-private");
  ASSERT_FALSE(base.empty());
  const auto open_parent = base / "open";
  std::filesystem::create_directory(open_parent);
  // The modes are set with chmod because create_directory's mode is cut down by the umask.
  chmod(open_parent.c_str(), 0777);
  const auto sticky_parent = base / "sticky";
  std::filesystem::create_directory(sticky_parent);
  chmod(sticky_parent.c_str(), 01777);
  std::filesystem::create_directory(base / "loose");
  chmod((base / "loose").c_str(), 0755);
  // The link points at a folder that is accepted, yet the link itself is refused.
  std::filesystem::create_directory_symlink(base / "loose", base / "link");
  std::filesystem::create_directory(base / "everyone");
  chmod((base / "everyone").c_str(), 0777);
  { std::ofstream(base / "file") << "x"; }

  struct Row {
    std::string name;
    std::filesystem::path path;
    std::optional<std::string> error_end;  // none: usable
  };
  // Rows run in order: the second "made" row depends on the first having created the folder. A
  // sticky world-writable parent is accepted while a plain one is refused, and a folder readable
  // by others is tightened rather than refused.
  const std::vector<Row> rows = {
      {"missing folder is made", base / "made", std::nullopt},
      {"made folder is accepted again", base / "made", std::nullopt},
      {"sticky world-writable parent", sticky_parent / "q", std::nullopt},
      {"readable by others is closed", base / "loose", std::nullopt},
      {"writable by everyone", base / "everyone", "is writable by everyone."},
      {"a link", base / "link", "is not a folder."},
      {"a file", base / "file", "is not a folder."},
      {"world-writable parent", open_parent / "q", "is inside a world-writable folder."},
      {"relative", "relative/q", "is not an absolute path."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto usable = ensure_private_directory(row.path);
    ASSERT_EQ(usable.has_value(), !row.error_end.has_value()) << (usable ? "" : usable.error());
    if (row.error_end) {
      EXPECT_TRUE(usable.error().ends_with(*row.error_end)) << usable.error();
    } else {
      struct stat made {};
      ASSERT_EQ(stat(row.path.c_str(), &made), 0);
      // Every accepted path ends at mode 0700, including "loose", which started at 0755.
      EXPECT_EQ(made.st_mode & 0777, 0700u);
    }
  }
  std::filesystem::remove_all(base);
}

TEST(GtkPartsTest, HardenedProcessWritesNoCoreAndCannotBeDumped) {
  // In a child: an undumpable process cannot be traced, which the leak checker of this one needs.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // In the child, harden_process must succeed, the process must be undumpable, and both the soft
  // and hard core limits must be 0.
  if (child == 0) {
    rlimit core{};
    const bool hardened = harden_process() && prctl(PR_GET_DUMPABLE) == 0 &&
                          getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur == 0 &&
                          core.rlim_max == 0;
    // _exit leaves the child without running the test framework's exit handlers, which belong to
    // the parent; the exit status carries the result.
    _exit(hardened ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal fails here rather than being read as a status.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(GtkPartsTest, ElementBoxesAreReadOnlyWhenWhole) {
  struct Row {
    std::string name;
    std::string json;
    std::optional<double> radius;  // none: refused
  };
  // All five keys must be numbers. The box must be non-empty and fit a screen, and the radius is
  // capped at half the shorter side: for an 8 by 20 box, 99 becomes 8 / 2 = 4.
  const std::vector<Row> rows = {
      {"a card", R"({"x":10,"y":33,"width":436,"height":119,"radius":18})", 18},
      {"key order does not matter", R"({"radius":0,"height":2,"width":2,"y":0,"x":0})", 0},
      {"a radius past half the box is held there",
       R"({"x":0,"y":0,"width":8,"height":20,"radius":99})", 4},
      {"no element", "null", std::nullopt},
      {"a key missing", R"({"x":0,"y":0,"width":8,"height":20})", std::nullopt},
      {"a number as text", R"({"x":"0","y":0,"width":8,"height":20,"radius":0})", std::nullopt},
      {"an empty box", R"({"x":0,"y":0,"width":0,"height":20,"radius":0})", std::nullopt},
      {"a box past any screen", R"({"x":0,"y":0,"width":1e9,"height":20,"radius":0})",
       std::nullopt},
      {"not JSON", "{", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto box = read_element_box(row.json);
    ASSERT_EQ(box.has_value(), row.radius.has_value());
    if (box) {
      EXPECT_EQ(box->radius, *row.radius);
    }
  }
}

// Each PixelRect is x, y, width, height. 10.5 rounds in to 11, and the right edge 10.5 + 100 =
// 110.5 rounds in to 110, giving width 99; the bottom edge 70.5 gives height 50.
TEST(GtkPartsTest, TheCutKeepsOnlyWholePixelsInsideTheRoundedBox) {
  // Square corners: the box's whole pixels, fractional edges rounded inwards.
  EXPECT_EQ(rounded_box_pixels({10.5, 20, 100, 50.5, 0}),
            (std::vector<PixelRect>{{11, 20, 99, 50}}));
  // Radius 4 on a 10x10 box: a pixel stays only if the circle covers all of it.
  const std::vector<PixelRect> rounded = rounded_box_pixels({0, 0, 10, 10, 4});
  // The rows are symmetric top to bottom, and at radius 4 only the two middle pixels of the first
  // row, x 4 to 6, lie wholly inside the corner circles.
  EXPECT_EQ(rounded, (std::vector<PixelRect>{{4, 0, 2, 1},
                                             {2, 1, 6, 1},
                                             {1, 2, 8, 2},
                                             {0, 4, 10, 2},
                                             {1, 6, 8, 2},
                                             {2, 8, 6, 1},
                                             {4, 9, 2, 1}}));
}

TEST(GtkPartsTest, CountdownBarsAreReadOnlyWhenWhole) {
  const std::string clip = R"("clip":{"x":11,"y":33,"width":434,"height":117,"radius":17})";
  const std::string place = R"("x":11,"y":147,"width":434,"height":3,)" + clip;
  const std::string track = R"("track":[250,250,250,0.95])";
  const std::string timing = R"("duration":3000,"elapsed":250)";
  // Puts the bar's place and clip first, then the colour, then the remaining fields.
  const auto answer = [&](const std::string& colour, const std::string& rest) {
    return "{" + place + R"(,"colour":)" + colour + "," + rest + "}";
  };
  struct Row {
    std::string name;
    std::string json;
    std::optional<double> alpha;  // none: refused
  };
  // A bar needs a non-empty clip, a track, and colours of four numbers with channels up to 255 and
  // alpha up to 1. The duration must be above zero with time still left, and the width must be
  // above zero and fit a screen.
  const std::vector<Row> rows = {
      {"a bar", answer("[36,96,74,1]", track + "," + timing), 1},
      {"a translucent bar", answer("[36,96,74,0.5]", track + "," + timing), 0.5},
      {"no bar", "null", std::nullopt},
      {"no clip",
       R"({"x":11,"y":147,"width":434,"height":3,"colour":[36,96,74,1],)" + track + "," + timing +
           "}",
       std::nullopt},
      {"an empty clip",
       R"({"x":11,"y":147,"width":434,"height":3,"clip":{"x":0,"y":0,"width":0,"height":0,)"
       R"("radius":0},"colour":[36,96,74,1],)" +
           track + "," + timing + "}",
       std::nullopt},
      {"no track", answer("[36,96,74,1]", timing), std::nullopt},
      {"a colour without alpha", answer("[36,96,74]", track + "," + timing), std::nullopt},
      {"a channel past 255", answer("[36,960,74,1]", track + "," + timing), std::nullopt},
      {"a channel as text", answer(R"(["36",96,74,1])", track + "," + timing), std::nullopt},
      {"an alpha past 1", answer("[36,96,74,2]", track + "," + timing), std::nullopt},
      {"a countdown already run out",
       answer("[36,96,74,1]", track + R"(,"duration":3000,"elapsed":3000)"), std::nullopt},
      {"no duration", answer("[36,96,74,1]", track + R"(,"duration":0,"elapsed":0)"), std::nullopt},
      {"a bar of no width",
       R"({"x":11,"y":147,"width":0,"height":3,)" + clip + R"(,"colour":[36,96,74,1],)" + track +
           "," + timing + "}",
       std::nullopt},
      {"a bar past any screen",
       R"({"x":11,"y":147,"width":1e9,"height":3,)" + clip + R"(,"colour":[36,96,74,1],)" + track +
           "," + timing + "}",
       std::nullopt},
      {"not JSON", "{", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto bar = read_countdown_bar(row.json);
    ASSERT_EQ(bar.has_value(), row.alpha.has_value());
    if (bar) {
      EXPECT_EQ(bar->colour.alpha, *row.alpha);
      // Channels are scaled to 0..1, so green 96 reads as 96 / 255, while alpha is kept as given.
      EXPECT_NEAR(bar->colour.green, 96.0 / 255, 1e-9);
      EXPECT_EQ(bar->track.alpha, 0.95);
      EXPECT_EQ(bar->clip.radius, 17);
      EXPECT_EQ(bar->elapsed_ms, 250);
    }
  }
}

TEST(GtkPartsTest, TheCountdownShrinksLinearlyFromWhereThePageLeftIt) {
  CountdownBar bar;
  bar.x = 11;
  bar.width = 434;
  bar.duration_ms = 3000;
  bar.elapsed_ms = 300;
  struct Row {
    double since_ms;
    int right;
  };
  // 90 % left at the hand-over; edges snap to the nearest pixel.
  const std::vector<Row> rows = {
      {-50, 402}, {0, 402}, {1350, 206}, {2650, 18}, {2700, 11}, {60000, 11},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.since_ms);
    EXPECT_EQ(countdown_right_edge(bar, row.since_ms), row.right);
  }
}

TEST(GtkPartsTest, EntrancesAreReadOnlyWhenWhole) {
  const auto answer = [](const std::string& entrance) {
    return R"({"x":10,"y":33,"width":436,"height":119,"radius":18,"entrance":)" + entrance + "}";
  };
  struct Row {
    std::string name;
    std::string json;
    std::optional<double> rise;  // none: refused
  };
  // The entrance needs all four curve points, a duration above zero that is shorter than 60000,
  // and a rise that fits a screen. An x point below 0 is refused, but y points may leave 0..1.
  const std::vector<Row> rows = {
      {"a rising fade", answer(R"({"duration":190,"rise":8,"x1":0,"y1":0,"x2":0.58,"y2":1})"), 8},
      {"a curve that overshoots",
       answer(R"({"duration":190,"rise":0,"x1":0.3,"y1":-0.5,"x2":0.6,"y2":1.6})"), 0},
      {"none handed over", answer("null"), std::nullopt},
      {"no entrance key", R"({"x":10,"y":33,"width":436,"height":119,"radius":18})", std::nullopt},
      {"a time curve going back",
       answer(R"({"duration":190,"rise":8,"x1":-0.2,"y1":0,"x2":0.58,"y2":1})"), std::nullopt},
      {"no duration", answer(R"({"duration":0,"rise":8,"x1":0,"y1":0,"x2":0.58,"y2":1})"),
       std::nullopt},
      {"longer than any entrance",
       answer(R"({"duration":60000,"rise":8,"x1":0,"y1":0,"x2":0.58,"y2":1})"), std::nullopt},
      {"a rise past the screen",
       answer(R"({"duration":190,"rise":1e6,"x1":0,"y1":0,"x2":0.58,"y2":1})"), std::nullopt},
      {"a point missing", answer(R"({"duration":190,"rise":8,"x1":0,"y1":0,"x2":0.58})"),
       std::nullopt},
      {"not JSON", "{", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto entrance = read_entrance(row.json);
    ASSERT_EQ(entrance.has_value(), row.rise.has_value());
    if (entrance) {
      EXPECT_EQ(entrance->rise, *row.rise);
    }
  }
}

TEST(GtkPartsTest, TheEntranceFollowsItsTimingCurve) {
  const Entrance ease_out{.duration_ms = 200, .rise = 8, .x1 = 0, .y1 = 0, .x2 = 0.58, .y2 = 1};
  const Entrance ease{.duration_ms = 200, .rise = 8, .x1 = 0.25, .y1 = 0.1, .x2 = 0.25, .y2 = 1};
  const Entrance overshoot{.duration_ms = 200, .rise = 8, .x1 = 0.3, .y1 = 2, .x2 = 0.6, .y2 = 2};
  struct Row {
    const Entrance* entrance;
    double since_ms;
    double progress;
  };
  // Values of the CSS timing functions of the same name.
  const std::vector<Row> rows = {
      {&ease_out, -10, 0},      {&ease_out, 0, 0},
      {&ease_out, 20, 0.1606},  {&ease_out, 100, 0.6846},
      {&ease_out, 180, 0.9830}, {&ease_out, 500, 1},
      {&ease, 100, 0.8024},     {&ease, 50, 0.4085},
      {&overshoot, 100, 1},  // held at full: opacity goes no further
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.since_ms);
    EXPECT_NEAR(entrance_progress(*row.entrance, row.since_ms), row.progress, 1e-3);
  }
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk
