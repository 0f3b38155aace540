// A private program directory with the pipeline's settings at their defaults, so tests that share
// the process-wide settings do not see each other's changes.
#pragma once
#include <gtest/gtest.h>

#include "core/Config.h"
#include "core/Paths.h"
#include "disc/GenreTable.h"
#include "support/TestSupport.h"

class PipelineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CConfig& c = Config();
    c.MP3OutputDir = home / "out/";
    c.TempDir = home / "tmp/";
    c.CDDBPath = home / "cddb/";
    c.FileFormatString = "%7-%4";
    c.PlsFileFormatString = "playlist";
    c.RILC = "5F 5F 5F 5F 5F 5F 5F 5F 5F 20";
    c.SplitTrackName = 0;
    c.SplitTrackChar = '/';
    c.M3UPlayList = c.PLSPlayList = 0;
    c.bNormTrack = 0;
    c.NormLowLevel = 90;
    c.NormHighLevel = 98;
    c.LNormFactor = 90;
    c.HNormFactor = 98;
    c.ID3Version = 2;
    c.ID3V2TrackNumber = 0;
    c.ID3Comment.clear();
    c.ID3EncodedBy.clear();
    c.Ini().SetValue("General", "ID3V2Version", 3);
    c.Ini().SetValue("MusicBrainz", "CoverFile", 1);
    c.RetainWavFile = 0;
    c.OverwriteExisting = 0;
    c.OutputRiffWavaFile = 0;
    c.UseStatusServer = 0;
    c.EjectWhenFinished = 0;
    c.AutoShutDown = 0;
    c.AccurateRipLookup = 0;  // no network unless a test serves the database itself
    c.CTDBLookup = 0;
    plym::CreateDirectories(c.TempDir);
    if (Genres().GenreCount() == 0) Genres().AddBuiltIns();
  }
  plym::test::ScopedAppHome home;
};
