// A player with a saved account joins the configured game server through the real
// main loop, logs in, plays a turn and takes a content offer. The game directory
// holds km_login.dat (kelm / p4ss), two lines of statistics and data/online.cfg
// naming the loopback fake game server and, as the content host, the loopback fake
// web service. At start-up the saved account asks the content host for the player's
// own files; then the game joins, answers the greeting "KELMORAD 30" with the log-in
// lines, plays the turn of the two_turns scenario, and the room offers content: the
// offers naming targets outside the content folders are refused and fetch nothing,
// the one under custom/ is fetched, checked against its digest and lands there, all
// through the frame's own pumps.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/client_main.h"
#include "app/online_config.h"
#include "chat_lines.h"
#include "main_loop_script.h"
#include "net/connection.h"
#include "net/md5.h"
#include "net/online_status.h"
#include "net/services.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "support/fake_game_server.h"
#include "support/test_env.h"
#include "support/tga_bytes.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_join_e2e {

namespace {

constexpr int OWN_CLIENT_ID = 7;
constexpr int TURN_FRAMES = 10;
constexpr char STATS[] = "STATS 0;kills 3\nSTATS 0;games 7\n";

// Every file under the game directory with the MD5 of its contents, by relative path.
std::map<std::string, std::string> files_under(const std::string &root) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    FILE *file = fopen(entry.path().c_str(), "rb");
    unsigned char digest[MD5_DIGEST_BYTES] = {};
    char hex[MD5_HEX_SIZE] = "unreadable";
    if (file) {
      if (md5_file(file, digest) == 0) md5_to_hex(digest, hex);
      fclose(file);
    }
    files[std::filesystem::relative(entry.path(), root).string()] = hex;
  }
  return files;
}

// The paths whose entries differ between two listings, one a line.
std::string differences(const std::map<std::string, std::string> &want,
                        const std::map<std::string, std::string> &got) {
  std::string text;
  for (const auto &[path, digest] : want) {
    auto it = got.find(path);
    if (it == got.end()) {
      text += "missing " + path + "\n";
    } else if (it->second != digest) {
      text += "changed " + path + "\n";
    }
  }
  for (const auto &[path, digest] : got) {
    if (!want.contains(path)) text += "new " + path + "\n";
  }
  return text;
}

// The two_turns scenario's first turn: the room's lines that make this client
// fighter 0, the wait for its move and the server's turn up to frame 10.
std::string first_turn_of_two_turns() {
  std::ifstream in(std::string(KELMORAD_FAKES_DIR) + "/scenarios/two_turns.txt");
  std::string turn;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    turn += line + "\n";
    if (line.starts_with("line GAME ")) break;
  }
  return turn;
}


bool chat_holds(const std::string &text) {
  const std::vector<std::string> lines = chat_tab_lines(0);
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

class JoinEndToEndTest : public OnlineMainLoopTest {
 protected:
  void SetUp() override {
    OnlineMainLoopTest::SetUp();
    start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\n"
                  "beginner \"0\"\nautoupdate \"1\"\n");
    // Online after a while in the game, so that the first turn's RTGHOST is due.
    game_clock_ms = 60000;
  }
};

}  // namespace

TEST_F(JoinEndToEndTest, SavedAccountJoinsLogsInPlaysATurnAndTakesAContentOffer) {
  // The room offers a player's texture, which the game's reader takes.
  const std::string offered_texture = tga_bytes(4, 4);
  FakeGameServer web("fake_http_server.py", {});
  ASSERT_TRUE(web.start_script(
      // The player's own files at start-up, fetched side by side: a texture list
      // naming none, the item file.
      "for /cp/textures.php?username=kelm reply 200 # no textures\\n\n"
      "for /cp/items.php?username=kelm reply 200 BELT 0;250\\n\n"
      // The room's offer.
      "reply 200 " + fake_text_of(offered_texture) + "\n"))
      << web.errors();
  const std::string content = "http://127.0.0.1:" + std::to_string(web.port());
  char digest[MD5_HEX_SIZE];
  {
    FILE *bytes = fmemopen(const_cast<char *>(offered_texture.data()), offered_texture.size(), "rb");
    unsigned char raw[MD5_DIGEST_BYTES];
    ASSERT_TRUE(bytes && md5_file(bytes, raw) == 0);
    fclose(bytes);
    md5_to_hex(raw, digest);
  }
  char password_digest[MD5_HEX_SIZE];
  md5_hex("p4ss", password_digest, sizeof password_digest);

  // Offers whose targets lie outside the content folders, each naming a file the
  // game directory holds, then the one a player may take.
  const std::vector<std::string> refused_targets = {
      "km_login.dat", "default.cfg", "custom/../default.cfg", "data/script/startup.lua", "data/online.cfg",
      "custom/ziz/head.lua",
  };
  FakeGameServer room;
  std::string scenario = "line KELMORAD 30\n"
                         "expect mlogin kelm [0-9a-f]{32} 0\\n\n"
                         "expect VERSION 0;2 4\\.7\\n\n" +
                         first_turn_of_two_turns();
  for (const std::string &target : refused_targets) {
    scenario += "line UGC 0;" + content + "/offer " + target + " 0\n";
  }
  scenario += "line UGC 0;" + content + "/cp/orvan/head.tga custom/orvan/head.tga " + digest + "\nhold\n";
  ASSERT_TRUE(room.start_script(scenario)) << room.errors();

  ASSERT_TRUE(dir_.write_file("km_login.dat", login_file_bytes("user kelm\r\npass p4ss\r\n")));
  ASSERT_TRUE(dir_.write_file("data/stats.dat", STATS));
  ASSERT_TRUE(dir_.write_file("data/script/startup.lua", "-- kelm's own start-up\n"));
  ASSERT_TRUE(dir_.write_file("data/online.cfg", "gameserver \"" + room.address() + "\"\n" +
                                                     "contenthost \"127.0.0.1:" + std::to_string(web.port()) +
                                                     "\"\n"));
  ASSERT_EQ(load_online_config(ONLINE_CONFIG_PATH), 0);

  LocalState *local = get_local_state();
  GameState *g = get_game_state();
  std::map<std::string, std::string> files_before_join;
  bool turn_seen_running = false;

  script.stages = {
      escape_to_game(),
      {"the saved account's own files arrive from the content host",
       [&](int) { return downloads_busy_count() == 0 && chat_holds("Download complete"); }},
      {"the game joins the configured game server beside the frames",
       [&](int f) {
         if (f == 0) {
           EXPECT_EQ(dir_.read_file("custom/kelm/item.dat"), "BELT 0;250\n");
           files_before_join = files_under(dir_.path());
           EXPECT_EQ(join_game_server(net_last_game_server()), 0);
           EXPECT_TRUE(chat_holds("Connecting to " + room.address()));
         }
         return chat_holds("Connected to " + room.address());
       }},
      {"the greeting is answered, and the room makes this client fighter 0",
       [&](int) {
         if (local->games_started != 1 || local->own_fighter != 0) return false;
         EXPECT_EQ(local->game_type, 1) << "online";
         EXPECT_EQ(get_own_client_id(), OWN_CLIENT_ID);
         EXPECT_EQ(g->num_players, 2);
         return true;
       }},
      hold_every_joint("'c' until every joint of fighter 0 holds"),
      {"space commits the move and the server's turn runs",
       [&](int f) {
         if (f == 0) {
           push_key(SDLK_SPACE);
           return false;
         }
         if (turn_running()) turn_seen_running = true;
         return turn_seen_running && !turn_running() && g->match_frame == TURN_FRAMES;
       }},
      {"the offered texture lands under custom/, and nothing else changed since the join",
       [&](int) {
         if (downloads_busy_count() != 0 || dir_.read_file("custom/orvan/head.tga").empty()) return false;
         // The room's lines arrive in order, so every refused offer has been read by now.
         std::map<std::string, std::string> expected = files_before_join;
         EXPECT_EQ(expected.erase("data/stats.dat"), 1u) << "the statistics went to the server";
         expected["custom/orvan/head.tga"] = digest;
         EXPECT_EQ(differences(expected, files_under(dir_.path())), "");
         return true;
       }},
  };
  run_script();

  const std::string transcript = room.stop();
  EXPECT_EQ(room.exit_status(), 143) << "still holding the room: " << room.errors();
  std::string hold_all;
  for (int j = 0; j < NUM_JOINTS; j++) hold_all += " " + std::to_string(j) + " 3";
  EXPECT_EQ(lines_without_pings(transcript),
            "mlogin kelm " + std::string(password_digest) + " 0\n" + STATS +
                "TUTORIAL 0;kelm 0\n"
                "VERSION 0;2 4.7\n"
                "RTGHOST 0;3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 0 0 0\n"
                "GRIP 0;0 0\n"
                "JOINT 0;" + hold_all + "\n")
      << transcript;

  web.stop();
  // The player's own two files side by side, in either order; then the offer.
  const std::string requests = web.requests();
  const std::string own = "GET /cp/textures.php?username=kelm HTTP/1.1\nGET /cp/items.php?username=kelm HTTP/1.1\n";
  const std::string own_swapped =
      "GET /cp/items.php?username=kelm HTTP/1.1\nGET /cp/textures.php?username=kelm HTTP/1.1\n";
  const std::string offer = "GET /cp/orvan/head.tga HTTP/1.1\n";
  EXPECT_TRUE(requests == own + offer || requests == own_swapped + offer)
      << requests << "the refused offers fetch nothing";

  const std::string refusal = "download refused: a target outside the content folders";
  EXPECT_EQ(lines_starting_with(program_stderr_, refusal).size(), refused_targets.size()) << program_stderr_;
}

}  // namespace test_join_e2e
