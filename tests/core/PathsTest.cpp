/*
 * Checks how the program's folders are chosen: the trailing-slash helper, the choice between one
 * portable folder and XDG base directories below HOME, and the music folder read from a user-dirs
 * text. The table rows run in turn, and SCOPED_TRACE names the row that fails.
 */
#include <gtest/gtest.h>

#include "core/Paths.h"

TEST(Paths, TrailingSlash) {
  // An empty path stays empty instead of becoming "/", and a path that already ends in a slash
  // gets no second one.
  EXPECT_EQ(plym::WithTrailingSlash(""), "");
  EXPECT_EQ(plym::WithTrailingSlash("/a"), "/a/");
  EXPECT_EQ(plym::WithTrailingSlash("/a/"), "/a/");
}

TEST(Paths, FolderRule) {
  struct Case {
    const char* what;
    plym::FolderEnvironment env;
    plym::AppFolders want;
  };
  // Appended to the config, data, cache and state folders in the XDG rows, but never to the music
  // folder.
  const std::string sub = "/plym-audio-cd-ripper";
  const Case cases[] = {
      {"portable folder wins", {"/srv/plym/", "/home/u", "/x/config", "", "", "", ""},
       {true, "/srv/plym", "/srv/plym", "/srv/plym", "/srv/plym", "/srv/plym/my music"}},
      {"XDG defaults below HOME", {"", "/home/u", "", "", "", "", ""},
       {false, "/home/u/.config" + sub, "/home/u/.local/share" + sub, "/home/u/.cache" + sub,
        "/home/u/.local/state" + sub, "/home/u/Music"}},
      {"XDG variables", {"", "/home/u", "/c/", "/d", "/k", "/s", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"},
       {false, "/c" + sub, "/d" + sub, "/k" + sub, "/s" + sub, "/home/u/Musik"}},
      {"relative XDG values are ignored", {"", "/home/u", "conf", "./data", "", "", ""},
       {false, "/home/u/.config" + sub, "/home/u/.local/share" + sub, "/home/u/.cache" + sub,
        "/home/u/.local/state" + sub, "/home/u/Music"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The portable path, with its trailing slash dropped, serves as config, data, cache and state,
    // and music is "my music" inside it. XDG values lose a trailing slash too, so "/c/" gives "/c"
    // + sub.
    plym::AppFolders got = plym::ChooseAppFolders(c.env);
    EXPECT_EQ(got.portable, c.want.portable);
    EXPECT_EQ(got.config, c.want.config);
    EXPECT_EQ(got.data, c.want.data);
    EXPECT_EQ(got.cache, c.want.cache);
    EXPECT_EQ(got.state, c.want.state);
    EXPECT_EQ(got.music, c.want.music);
  }
}

TEST(Paths, MusicFolderOfUserDirs) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Music files\"\n", "/home/u/Music files"},
      {"XDG_MUSIC_DIR=\"/srv/audio/\"\r\n", "/srv/audio"},
      {"XDG_MUSIC_DIR=\"$HOME/\"\n", ""},   // the home folder itself: switched off
      {"XDG_MUSIC_DIR=\"$HOMEX/a\"\n", ""}, // not $HOME, not absolute
      {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plym::MusicDirFromUserDirs(c.text, "/home/u"), c.want) << c.text;
}
