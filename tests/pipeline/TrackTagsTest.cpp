// Complete tags of a ripped track in every format that carries tags, read back with an independent
// reader (mutagen): the keys each format's readers expect, the cover, no placeholder genre.
#include <algorithm>
#include <sstream>

#include "pipeline/PipelineFixture.h"
#include "pipeline/Pictures.h"
#include "pipeline/TagCopy.h"
#include "pipeline/TrackTags.h"
#include "support/MusicBrainzFixtures.h"

namespace {

using plym::test::HaveProgram;
using plym::test::RunProgram;
using plym::test::RunResult;

// mutagen's view of a file's tags, one "KEY=value" line each in the format's own key names:
// Vorbis comment names, ID3 frame IDs (TXXX:description, UFID:owner), MP4 atoms, ASF attributes.
// Pictures as "PICTURE=mime type bytes" (APIC, covr and WM/Picture alike).
constexpr const char* kDumpTags = R"PY(
import sys, base64, mutagen
from mutagen.id3 import ID3
from mutagen.flac import Picture
f = mutagen.File(sys.argv[1])
out = []
for p in getattr(f, 'pictures', None) or []:
    out.append("PICTURE=%s %d %d" % (p.mime, p.type, len(p.data)))
t = f.tags
kind = type(t).__name__
if isinstance(t, ID3):
    out.append("ID3VERSION=2.%d" % t.version[1])
    for frame in t.values():
        fid = frame.FrameID
        if fid == 'APIC':
            out.append("PICTURE=%s %d %d" % (frame.mime, frame.type, len(frame.data)))
        elif fid == 'UFID':
            out.append("UFID:%s=%s" % (frame.owner, frame.data.decode()))
        elif fid == 'TXXX':
            out.append("TXXX:%s=%s" % (frame.desc, "/".join(frame.text)))
        elif hasattr(frame, 'text'):
            out.append("%s=%s" % (fid, "/".join(str(x) for x in frame.text)))
        else:
            out.append("%s=<data>" % fid)
elif kind == 'MP4Tags':
    for k, vals in t.items():
        for v in (vals if isinstance(vals, list) else [vals]):
            if k == 'covr':
                out.append("PICTURE=%s 3 %d" % ('image/png' if v.imageformat == 14 else 'image/jpeg', len(v)))
            elif isinstance(v, bytes):
                out.append("%s=%s" % (k, v.decode()))
            elif isinstance(v, tuple):
                out.append("%s=%d/%d" % (k, v[0], v[1]))
            else:
                out.append("%s=%s" % (k, v))
elif kind == 'ASFTags':
    for k, vals in t.items():
        for v in vals:
            if k == 'WM/Picture':
                out.append("PICTURE=asf 3 %d" % len(v.value))
            else:
                out.append("%s=%s" % (k, v.value))
elif t is not None:
    for k, v in t:
        if k.upper() == 'METADATA_BLOCK_PICTURE':
            p = Picture(base64.b64decode(v))
            out.append("PICTURE=%s %d %d" % (p.mime, p.type, len(p.data)))
        else:
            out.append("%s=%s" % (k.upper(), v))
print("\n".join(sorted(out)))
)PY";

// Prefers /usr/bin/python3 and otherwise leaves python3 to the PATH search.
std::string Python() { return plym::FileExists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// An exit code of 0 means mutagen imports.
bool HaveMutagen() { return RunProgram({Python(), "-c", "import mutagen"}).exitCode == 0; }

std::vector<std::string> ReadTags(const std::string& file) {
  // Runs the dump script with the file as its argument; the script prints its lines already
  // sorted.
  RunResult r = RunProgram({Python(), "-c", kDumpTags, file});
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // A failed run adds its stderr as a line, so any failing expectation shows the reason in the
  // dumped text.
  if (r.exitCode != 0) lines.push_back("ERROR " + r.err);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  // Every line, the last one included, ends in a newline, so later searches can put a newline on
  // either side of a key.
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

class TrackTagsTest : public PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    // GTEST_SKIP in SetUp skips the test body, so both tests need ffmpeg and mutagen.
    if (!HaveProgram("ffmpeg") || !HaveMutagen()) GTEST_SKIP() << "ffmpeg or mutagen (python3-mutagen) missing";
    cover = plym::test::MakeJpeg(24);
    // Task's coverFile points at this file, and the tests compare embedded pictures with these
    // bytes.
    plym::test::WriteFile(home / "cover.jpg", cover);
  }

  // Half a second of a tone in the format of `ext`, made by ffmpeg.
  std::string MakeAudio(const std::string& ext, const std::vector<std::string>& codec) {
    const std::string path = home / ("track." + ext);
    // This is a half-second 44.1 kHz sine from ffmpeg's lavfi source. The codec options follow the
    // input so they apply to the output, and an empty list leaves the encoder to ffmpeg's default
    // for the extension.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=d=0.5:r=44100"};
    argv.insert(argv.end(), codec.begin(), codec.end());
    // -y overwrites, because track.<ext> is made again for each case and for the ID3 v2.4 check.
    argv.push_back("-y");
    argv.push_back(path);
    RunResult r = RunProgram(argv);
    // Uses EXPECT rather than ASSERT, because gtest's fatal assertions need a void function; the
    // path is returned either way.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
  }

  // Track 2 of 3 on the second disc of a compilation.
  CTrackTask Task() {
    CTrackTask t;
    t.m_strTrackName = "Sea";
    t.m_strArtist = "Ben & Co";
    // This differs from the track artist, so ALBUMARTIST, TPE2, aART and WM/AlbumArtist show that
    // the album artist is written separately.
    t.m_strAlbumArtist = "Various Artists";
    t.m_strAlbum = "Summer Hits";
    t.m_strYear = "1999";
    // A placeholder genre; every format's case lists its genre key as one that must not appear.
    t.m_strGenre = "Unknown";
    t.m_nTrackNumber = 2;
    t.m_nTotalTracks = 3;
    // Expected back as DISCID=1e00b203 in Vorbis comments and as TXXX:DISCID in ID3.
    t.m_dwCddbId = 0x1e00b203;
    t.m_strTocText = "96 3B2E 7530 A410";
    // Matches the half-second audio and comes back as the MP3's TLEN frame.
    t.m_nLengthInMs = 500;
    CTrackTagFacts& f = t.m_facts;
    f.date = "1999-07-01";
    f.discNumber = 2;
    f.discTotal = 2;
    // Read back as COMPILATION=1, TCMP=1, cpil=True and WM/IsCompilation=True.
    f.compilation = true;
    f.isrc = "DEAAA9900002";
    f.releaseId = plym::test::Mbid(3);
    f.releaseGroupId = plym::test::Mbid(22);
    f.recordingId = plym::test::Mbid(41);
    f.trackId = plym::test::Mbid(42);
    f.discId = "lwHl8fGzJyLXQR33ug60E8jhf4k-";
    f.artistIds = {plym::test::Mbid(32)};
    // Expected in MUSICBRAINZ_ALBUMARTISTID and in TXXX:MUSICBRAINZ ALBUM ARTIST ID.
    f.albumArtistIds = {plym::test::kVariousArtistsId};
    f.coverFile = home / "cover.jpg";
    return t;
  }

  std::string cover;
};

TEST_F(TrackTagsTest, EveryFormatGetsTheStandardKeysAndTheCover) {
  Config().ID3V2TrackNumber = 1;  // "N / TN": ID3 gets 2/3, Vorbis comments keep number and total apart
  // Expected back as ID3VERSION=2.3, while the encoded-by value shows up as ENCODEDBY and TENC.
  Config().ID3Version = 3;
  Config().ID3EncodedBy = "Someone";
  // Picture type 3 is the front cover, and the length must equal the cover's byte count.
  const std::string pic = "PICTURE=image/jpeg 3 " + std::to_string(cover.size());
  const std::string album = plym::test::Mbid(3), recording = plym::test::Mbid(41), va = plym::test::kVariousArtistsId;
  const std::vector<std::string> vorbis = {
      "TITLE=Sea", "ARTIST=Ben & Co", "ALBUM=Summer Hits", "ALBUMARTIST=Various Artists", "COMPILATION=1",
      "TRACKNUMBER=2", "TRACKTOTAL=3", "DISCNUMBER=2", "DISCTOTAL=2", "DATE=1999-07-01", "ISRC=DEAAA9900002",
      "ENCODEDBY=Someone", "DISCID=1e00b203", "MUSICBRAINZ_ALBUMID=" + album, "MUSICBRAINZ_TRACKID=" + recording,
      "MUSICBRAINZ_RELEASETRACKID=" + plym::test::Mbid(42), "MUSICBRAINZ_ALBUMARTISTID=" + va,
      "MUSICBRAINZ_ARTISTID=" + plym::test::Mbid(32), "MUSICBRAINZ_RELEASEGROUPID=" + plym::test::Mbid(22),
      "MUSICBRAINZ_DISCID=lwHl8fGzJyLXQR33ug60E8jhf4k-", "ENCODER=Plym Audio CD Ripper 1.0.0.1", pic};
  // Expected lines match as prefixes. So "PICTURE=asf 3" accepts any length, because the script
  // prints the length of the ASF attribute's value rather than of the image.
  struct Case {
    const char* ext;
    std::vector<std::string> codec;
    std::vector<std::string> expected;
    std::vector<std::string> absentPrefixes;
  } cases[] = {
      {"flac", {"-c:a", "flac"}, vorbis, {"GENRE=", "TRACKNUMBER=2/"}},
      {"ogg", {"-c:a", "libvorbis"}, vorbis, {"GENRE="}},
      {"opus", {"-c:a", "libopus"}, vorbis, {"GENRE="}},
      {"mp3",
       {"-c:a", "libmp3lame"},
       {"ID3VERSION=2.3", "TIT2=Sea", "TPE1=Ben & Co", "TALB=Summer Hits", "TPE2=Various Artists", "TCMP=1",
        "TRCK=2/3", "TPOS=2/2", "TDRC=1999-07-01", "TSRC=DEAAA9900002", "TENC=Someone", "TLEN=500",
        "TSSE=Plym Audio CD Ripper 1.0.0.1", "TXXX:DISCID=1e00b203", "TXXX:MUSICBRAINZ ALBUM ID=" + album,
        "UFID:http://musicbrainz.org=" + recording, "TXXX:MUSICBRAINZ ALBUM ARTIST ID=" + va,
        "TXXX:MUSICBRAINZ DISC ID=lwHl8fGzJyLXQR33ug60E8jhf4k-", "MCDI=<data>", pic},
       {"TCON="}},
      {"m4a",
       {"-c:a", "aac"},
       {"©nam=Sea", "©ART=Ben & Co", "©alb=Summer Hits", "aART=Various Artists", "cpil=True", "trkn=2/3", "disk=2/2",
        "©day=1999-07-01", "----:com.apple.iTunes:ISRC=DEAAA9900002",
        "----:com.apple.iTunes:MusicBrainz Album Id=" + album, "----:com.apple.iTunes:MusicBrainz Track Id=" + recording,
        "----:com.apple.iTunes:MusicBrainz Disc Id=lwHl8fGzJyLXQR33ug60E8jhf4k-", "©too=Plym Audio CD Ripper 1.0.0.1", pic},
       {"©gen="}},
      {"wma",
       {"-c:a", "wmav2"},
       {"Title=Sea", "Author=Ben & Co", "WM/AlbumTitle=Summer Hits", "WM/AlbumArtist=Various Artists",
        "WM/IsCompilation=True", "WM/TrackNumber=2", "WM/PartOfSet=2/2", "WM/Year=1999-07-01",
        "WM/ISRC=DEAAA9900002", "MusicBrainz/Album Id=" + album, "MusicBrainz/Track Id=" + recording,
        "MusicBrainz/Disc Id=lwHl8fGzJyLXQR33ug60E8jhf4k-", "PICTURE=asf 3"},
       {"WM/Genre="}},
  };
  for (const Case& c : cases) {
    // Each case makes a fresh file, writes the tags once and reads them back with mutagen.
    const std::string file = MakeAudio(c.ext, c.codec);
    std::string error;
    ASSERT_TRUE(WriteTrackTags(Task(), file, true, true, &error)) << c.ext << ": " << error;
    const std::vector<std::string> tags = ReadTags(file);
    const std::string all = Joined(tags);
    for (const std::string& e : c.expected) {
      // rfind(e, 0) == 0 tests whether a line starts with e.
      const bool found = std::any_of(tags.begin(), tags.end(), [&](const std::string& l) { return l.rfind(e, 0) == 0; });
      EXPECT_TRUE(found) << c.ext << ": no " << e << " in\n" << all;
    }
    // Each absent prefix is searched with a leading newline, so it counts at the start of a line
    // rather than inside a value. For FLAC, TRACKNUMBER=2/ would mean the number and total had
    // been joined.
    for (const std::string& a : c.absentPrefixes)
      EXPECT_EQ(all.find("\n" + a), std::string::npos) << c.ext << ": " << a << " in\n" << all;
    // One front cover, however often the tags are written.
    ASSERT_TRUE(WriteTrackTags(Task(), file, true, true, &error)) << c.ext << ": " << error;
    // A second write must replace the cover rather than add one, leaving exactly one PICTURE line.
    const std::vector<std::string> again = ReadTags(file);
    EXPECT_EQ(std::count_if(again.begin(), again.end(), [](const std::string& l) { return l.rfind("PICTURE=", 0) == 0; }), 1)
        << c.ext << "\n" << Joined(again);
  }

  // ID3 version 1 stays beside version 2; version 2.4 on request.
  Config().Ini().SetValue("General", "ID3V2Version", 4);
  // The ini setting asks for ID3 v2.4, which the read-back must report as ID3VERSION=2.4 with the
  // date in TDRC.
  const std::string mp3 = MakeAudio("mp3", {"-c:a", "libmp3lame"});
  ASSERT_TRUE(WriteTrackTags(Task(), mp3, true, true));
  const std::string bytes = plym::test::ReadFile(mp3);
  // An ID3v1 tag is the last 128 bytes of the file, beginning with TAG, so it must survive beside
  // the version 2 tag.
  EXPECT_EQ(bytes.compare(bytes.size() - 128, 3, "TAG"), 0);
  const std::string v4 = Joined(ReadTags(mp3));
  EXPECT_NE(v4.find("ID3VERSION=2.4\n"), std::string::npos) << v4;
  EXPECT_NE(v4.find("TDRC=1999-07-01\n"), std::string::npos) << v4;
}

TEST_F(TrackTagsTest, AConversionKeepsTheTagsAndTheCover) {
  // The source FLAC gets full tags and the cover, and each target is made with ffmpeg's default
  // codec for its extension.
  const std::string flac = MakeAudio("flac", {"-c:a", "flac"});
  ASSERT_TRUE(WriteTrackTags(Task(), flac, true, true));
  for (const char* ext : {"mp3", "ogg", "m4a"}) {
    const std::string target = MakeAudio(ext, {});
    std::string error;
    // The copy must carry the cover bytes with their JPEG type, the album artist and the recording
    // id Mbid(41) into each target format.
    ASSERT_TRUE(CopySourceTags(flac, target, false, &error)) << ext << ": " << error;
    EmbeddedPicture picture;
    ASSERT_TRUE(ReadFrontPicture(target, picture)) << ext;
    EXPECT_EQ(picture.data, cover) << ext;
    EXPECT_EQ(picture.mimeType, "image/jpeg") << ext;
    const std::string all = Joined(ReadTags(target));
    EXPECT_NE(all.find("Various Artists"), std::string::npos) << ext << "\n" << all;
    EXPECT_NE(all.find(plym::test::Mbid(41)), std::string::npos) << ext << "\n" << all;
  }
}

}  // namespace
