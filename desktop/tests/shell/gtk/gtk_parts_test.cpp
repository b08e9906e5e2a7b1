// The GTK shell's parts that need no display: addresses of the pages, the keybinder form of
// accelerators, reading bridge messages, the private runtime folder.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "shell/gtk/app_scheme.hpp"
#include "shell/gtk/gui_harness.hpp"
#include "shell/gtk/keybinder_accelerator.hpp"
#include "shell/gtk/page_call.hpp"
#include "shell/gtk/private_directory.hpp"
#include "shell/gtk/process_hardening.hpp"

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
    EXPECT_EQ(target ? std::optional<std::string>(*target) : std::nullopt, row.target);
  }
}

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
      EXPECT_EQ(call.error().find("Anna"), std::string::npos);
      continue;
    }
    EXPECT_EQ(call->name, *row.command);
    const auto dumped = call->args.dump();
    EXPECT_EQ(std::string_view(dumped), row.args);
  }
}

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
  chmod(open_parent.c_str(), 0777);
  const auto sticky_parent = base / "sticky";
  std::filesystem::create_directory(sticky_parent);
  chmod(sticky_parent.c_str(), 01777);
  std::filesystem::create_directory(base / "loose");
  chmod((base / "loose").c_str(), 0755);
  std::filesystem::create_directory_symlink(base / "loose", base / "link");
  std::filesystem::create_directory(base / "everyone");
  chmod((base / "everyone").c_str(), 0777);
  { std::ofstream(base / "file") << "x"; }

  struct Row {
    std::string name;
    std::filesystem::path path;
    std::optional<std::string> error_end;  // none: usable
  };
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
      EXPECT_EQ(made.st_mode & 0777, 0700u);
    }
  }
  std::filesystem::remove_all(base);
}

TEST(GtkPartsTest, HardenedProcessWritesNoCoreAndCannotBeDumped) {
  // In a child: an undumpable process cannot be traced, which the leak checker of this one needs.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit core{};
    const bool hardened = harden_process() && prctl(PR_GET_DUMPABLE) == 0 &&
                          getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur == 0 &&
                          core.rlim_max == 0;
    _exit(hardened ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quivra_desktop_lib::shell::gtk
