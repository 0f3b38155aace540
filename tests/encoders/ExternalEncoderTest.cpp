// The external command-line encoders: the argument vector built from the parameter string, the
// presets, the run in file mode and on the fly (with a program that records what it got), the
// failures, and aborting a program that never ends.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/Paths.h"
#include "encoders/ChildProcess.h"
#include "encoders/CommandTemplate.h"
#include "encoders/EncoderDos.h"
#include "encoders/EncoderTestSupport.h"

namespace plym::test {
namespace {

TEST(CommandTemplateTest, WordsAreSplitFirstAndPlaceholdersFilledPerWord) {
  CommandValues v;
  v.input = "/rip/01 a.wav";
  v.output = "/out/.plym-enc-1/temp.mp3";
  v.bitsPerSec = "160000";
  v.kbitPerSec = "160";
  v.track = "03";
  v.tracks = "12";
  v.artist = "A %t B";
  v.album = "x\"y' z";
  v.title = "T; $(rm -rf /) `id`";
  v.genre = "%1";
  v.year = "1999";
  struct Case {
    const char* parameters;
    std::vector<std::string> words;
  } cases[] = {
      {"%1 %2 -br %3", {"/rip/01 a.wav", "/out/.plym-enc-1/temp.mp3", "-br", "160000"}},
      {"-br %4 -if %1 -of %2", {"-br", "160", "-if", "/rip/01 a.wav", "-of", "/out/.plym-enc-1/temp.mp3"}},
      // Inserted text is never searched again, nor split, nor joined.
      {"--artist %a --title=%t", {"--artist", "A %t B", "--title=T; $(rm -rf /) `id`"}},
      {"%b %g", {"x\"y' z", "%1"}},
      {"%tn/%tt-%t_%y", {"03/12-T; $(rm -rf /) `id`_1999"}},
      // Quotes group blanks into one word and go; "" is an empty argument.
      {"  'a b'  \"c  d\" \"\"\te\n", {"a b", "c  d", "", "e"}},
      {"--tag=\"%a\"", {"--tag=A %t B"}},
      {"%%1 %x 100% %", {"%/rip/01 a.wav", "%x", "100%", "%"}},
      {"\"unclosed %t", {"unclosed T; $(rm -rf /) `id`"}},
      {"", {}},
  };
  // Each case's parameter string goes through BuildCommand with the same values, and the expected
  // words are checked after the program path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    // BuildCommand puts the program path first, so every expected vector starts with it; the empty
    // parameter string yields the path alone.
    std::vector<std::string> want{"/usr/bin/enc"};
    want.insert(want.end(), c.words.begin(), c.words.end());
    // The expected words also pin edge cases: "%%1" keeps one literal '%' and then fills %1; an
    // unknown "%x", "100%" and a lone trailing '%' stay as written; an unclosed quote runs to the
    // end of the string; and "%tn"/"%tt" are matched before "%t", so "%tn/%tt-%t_%y" gives
    // "03/12-…_1999".
    EXPECT_EQ(BuildCommand("/usr/bin/enc", c.parameters, v), want);
  }
}

TEST(ChildProcessTest, PriorityClassesOfThreadPriorities) {
  using P = CChildProcess::Priority;
  // The table pins where the classes meet: only 1 and 2 give High and 15 gives RealTime, every
  // listed negative value gives Idle, and both 0 and 3 fall back to Normal.
  const std::pair<int, P> cases[] = {{1, P::High},  {2, P::High},  {15, P::RealTime}, {-15, P::Idle},
                                     {-2, P::Idle}, {-1, P::Idle}, {0, P::Normal},    {3, P::Normal}};
  for (auto [setting, want] : cases) EXPECT_EQ(CChildProcess::PriorityClass(setting), want) << setting;
}

// What the recorder program got.
struct Record {
  // Element 0 is the path the program was started as, which the tests compare with Recorder().
  std::vector<std::string> args;
  // Text of the script file the recorder found, empty when the record has no "script" section.
  std::string script;
  // Every byte the recorder read from standard input, kept binary so WAV headers and PCM compare
  // exactly.
  std::string input;
};

// Parses the record the recorder writes at its output path: a line "args <count>", then each
// argument as "<length>:<bytes>" plus a line end, then an optional "script" section and a line
// with the "stdin " marker, followed by the raw input. The length prefixes let arguments hold
// blanks, quotes and line breaks.
Record ReadRecord(const std::string& path) {
  Record r;
  std::ifstream in(path, std::ios::binary);
  std::string word;
  size_t count = 0;
  // A missing or wrong header adds a failure but still returns an empty Record, so the caller's
  // size assertion fails too.
  if (!(in >> word >> count) || word != "args") {
    ADD_FAILURE() << "no record in " << path;
    return r;
  }
  in.get();
  for (size_t i = 0; i < count; ++i) {
    size_t length = 0;
    in >> length;
    in.get();  // ':'
    std::string arg(length, '\0');
    // The argument is read as exactly length bytes, not with operator>>, so blanks and line breaks
    // inside it survive.
    in.read(arg.data(), std::streamsize(length));
    // The line end after each argument is consumed so the next length read starts at the next
    // entry.
    in.get();  // '\n'
    r.args.push_back(arg);
  }
  std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t stdinAt = rest.rfind("stdin ");
  // The script section exists only when the rest starts with "script\n"; its text runs from offset
  // 7, the length of that marker, up to the stdin marker.
  if (rest.rfind("script\n", 0) == 0) r.script = rest.substr(7, stdinAt - 7);
  size_t newline = rest.find('\n', stdinAt);
  // The input is everything after the line that holds the stdin marker; an empty standard input
  // gives "".
  r.input = rest.substr(newline + 1);
  return r;
}

// Returns the ids read so far and stops at the first non-number; a file that does not exist yet
// gives an empty vector, which the abort test's polling loop relies on.
std::vector<pid_t> ReadPids(const std::string& path) {
  std::vector<pid_t> pids;
  std::ifstream in(path);
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

// Adds a generic-encoder setup and a file-mode run to EncoderTest, whose m_out output folder and
// Out() paths the tests check afterwards.
class ExternalEncoderTest : public EncoderTest {
 protected:
  std::string Recorder() const { return BinDir() + "/test_argv_recorder"; }
  // The generic encoder running the recorder with these parameters.
  std::unique_ptr<CEncoder> Generic(const std::string& parameters, bool onTheFly, bool header = false) {
    // The settings are stored before CreateEncoderObject, because the new object takes its
    // program, parameters and flags from the stored settings.
    Set(ENCODER_DOS, "strUser1", Recorder());
    Set(ENCODER_DOS, "strUser2", parameters);
    Set(ENCODER_DOS, "bOnTheFlyEncoding", onTheFly ? 1 : 0);
    Set(ENCODER_DOS, "bSendStdinWavHeader", header ? 1 : 0);
    return CreateEncoderObject(ENCODER_DOS);
  }
  // A short WAV file outside the output folder, for file mode.
  std::string InputWav() {
    // The blank in the name means file mode must pass the path as one argument; keeping it in
    // m_in, not m_out, leaves the output folder listing to the encoder's own files.
    const std::string path = m_in / "in put.wav";
    // The WAV is written on first use and reused by later calls in the same test.
    if (!plym::FileExists(path)) WriteWav(path, Sine(4410, 2, 44100, 440), 44100, 2);
    return path;
  }
  // Runs InitEncoder, DosEncode and DeInitEncoder in that order; a nonzero InitEncoder status is
  // returned without encoding or deinitialising.
  int RunFileMode(CEncoder& enc, const std::string& outName, CEncoderTask* task = nullptr,
                  const std::atomic<bool>* abort = nullptr) {
    if (int s = enc.InitEncoder(task)) return s;
    std::atomic<int> percent{0};
    int status = enc.DosEncode(InputWav(), Out(outName), "", "", &percent, abort);
    enc.DeInitEncoder();
    return status;
  }
  ScopedTempDir m_in;
};

TEST_F(ExternalEncoderTest, PresetsCarryTheirDefaults) {
  struct Case {
    int id;
    const char* name;
    const char* parameters;
    const char* extension;
    int page;
    bool id3v1, id3v2, riffWav;
  } cases[] = {
      {ENCODER_DOS, "External Encoder", "%1 %2 -br %3", "mp3", 141, true, true, true},
      {ENCODER_DOS_VQF, "Yamaha VQF encoder", "44KHz-48Kbps", "vqf", 3050, true, true, false},
      {ENCODER_DOS_AAC, "Astrid/Quartex AAC encoder", "%1 %2 %4", "aac", 141, true, true, false},
      {ENCODER_DOS_PSYTEL, "Psytel AAC encoder", "-br %4 -if %1 -of %2", "aac", 141, true, true, false},
      {ENCODER_DOS_XING, "External Xing Encoder", "", "mp3", 3056, true, true, true},
      {ENCODER_DOS_MPP, "External Musepack Encoder", "--verbose %1 %2", "mpc", 169, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto enc = CreateEncoderObject(c.id);
    ASSERT_TRUE(enc);
    EXPECT_EQ(enc->GetEncoderName(), c.name);
    EXPECT_EQ(enc->strUser2, c.parameters);
    EXPECT_EQ(enc->GetExtension(), c.extension);
    EXPECT_EQ(enc->GetSettingsPage(), c.page);
    EXPECT_EQ(enc->GetId3V1Support(), c.id3v1);
    EXPECT_EQ(enc->GetId3V2Support(), c.id3v2);
    EXPECT_EQ(enc->GetRiffWavSupport(), c.riffWav);
    // Every preset here reports itself available, and all start with a bit rate of 128.
    EXPECT_TRUE(enc->IsAvailable());
    EXPECT_FALSE(enc->GetChunkSupport());  // file mode unless asked
    EXPECT_EQ(enc->nBitRate, 128);
  }
  // The Musepack preset is the only one checked for a default program name.
  EXPECT_EQ(CreateEncoderObject(ENCODER_DOS_MPP)->strUser1, "mpcenc");
}

TEST_F(ExternalEncoderTest, StoredSettingsShapeTheEncoder) {
  // On the fly: chunk input, except for VQF whose script names an input file.
  Set(ENCODER_DOS, "bOnTheFlyEncoding", 1);
  Set(ENCODER_DOS_VQF, "bOnTheFlyEncoding", 1);
  EXPECT_TRUE(CreateEncoderObject(ENCODER_DOS)->GetChunkSupport());
  EXPECT_FALSE(CreateEncoderObject(ENCODER_DOS_VQF)->GetChunkSupport());

  // The generic encoder writes what its program writes: no ID3 tag on an Ogg file.
  Set(ENCODER_DOS, "strExtention", "ogg");
  auto ogg = CreateEncoderObject(ENCODER_DOS);
  EXPECT_EQ(ogg->GetExtension(), "ogg");
  EXPECT_FALSE(ogg->GetId3V1Support() || ogg->GetId3V2Support() || ogg->GetRiffWavSupport());
  // An extension is a suffix, never a path.
  for (const char* bad : {"../../x", "a/b", "..", ""}) {
    Set(ENCODER_DOS, "strExtention", bad);
    // The empty string is rejected as well, and each rejected value falls back to "mp3".
    EXPECT_EQ(CreateEncoderObject(ENCODER_DOS)->GetExtension(), "mp3") << bad;
  }

  // Musepack keeps its extension and always sends the WAV header.
  Set(ENCODER_DOS_MPP, "strExtention", "zzz");
  Set(ENCODER_DOS_MPP, "bSendStdinWavHeader", 0);
  auto mpp = CreateEncoderObject(ENCODER_DOS_MPP);
  EXPECT_EQ(mpp->GetExtension(), "mpc");
  // bSendStdinWavHeader is a member of CEncoderDos, hence the cast from the generic encoder
  // pointer.
  EXPECT_TRUE(static_cast<CEncoderDos&>(*mpp).bSendStdinWavHeader);

  // The header flag is saved after the common keys.
  auto generic = CreateEncoderObject(ENCODER_DOS);
  static_cast<CEncoderDos&>(*generic).bSendStdinWavHeader = true;
  generic->SaveSettings();
  // The generic encoder's settings section is "EncoderSetting_01", and the flag set on the object
  // is stored there as 1.
  EXPECT_EQ(Config().Ini().GetValue("EncoderSetting_01", "bSendStdinWavHeader", 0), 1);
}

TEST_F(ExternalEncoderTest, XingOptionsBecomeTheParameterString) {
  struct Case {
    int original, copyright, bits, mode, scale;
    const char* want;
  } cases[] = {
      {1, 0, 5, 1, 50, "%1 %2 -c -d -s -v 50"},
      {0, 0, 0, 0, 0, "%1 %2 -o -c -b %3"},
      {1, 1, 10, 0, 70, "%1 %2 -l -r -b %3"},
      {1, 1, 15, 1, 0, "%1 %2 -d -l -s -r -v 0"},
  };
  // Each case sets all five option fields and compares the whole string, so both the flags chosen
  // and their order are pinned; with every field 0 the result is "%1 %2 -o -c -b %3".
  for (const Case& c : cases) {
    CEncoderDosXing xing;
    xing.bOriginal = c.original;
    xing.bCopyRight = c.copyright;
    xing.nUser1 = c.bits;
    xing.nMode = c.mode;
    xing.nUser2 = c.scale;
    EXPECT_EQ(xing.OptionString(), c.want);
  }
  CEncoderDosXing xing;
  xing.strUser1 = "/opt/xing";
  xing.nBitRate = 192;
  // BuildArgv fills the option string's %1 and %2 with the given files, and %3 with the bit rate
  // in bits per second: 192 gives "192000".
  EXPECT_EQ(xing.BuildArgv("in.wav", "out.mp3"),
            (std::vector<std::string>{"/opt/xing", "in.wav", "out.mp3", "-o", "-c", "-b", "192000"}));
}

TEST_F(ExternalEncoderTest, HostileAlbumTextsReachTheProgramAsSingleArguments) {
  const std::string hostile[] = {
      "x; touch PWNED", "$(touch PWNED)", "`touch PWNED`", "it's \"quoted\"", "  blanks  around  ",
      "../../escape/*", "line\nbreak", "%1 %2 -o /tmp/x", "--output=/etc/passwd", "a|b&c>d<e",
  };
  // A shell run of any text would create this file in the working directory, which is checked to
  // stay absent.
  const std::string cwdPwned = std::filesystem::current_path() / "PWNED";
  for (bool onTheFly : {false, true}) {
    for (const std::string& text : hostile) {
      SCOPED_TRACE((onTheFly ? "on the fly: " : "file mode: ") + text);
      // The parameters use every tag placeholder, one inside quotes and two joined as "%g%y", so
      // argument k of the record is known: 1 the output, 2 the title, 3 "--artist=" plus the
      // artist, 4 the album, 5 genre plus year, 6 track/total.
      auto enc = Generic("%2 %t --artist=%a \"%b\" %g%y %tn/%tt", onTheFly);
      CEncoderTask task;
      task.m_strTrackName = text;
      task.m_strArtist = text;
      task.m_strAlbum = text;
      task.m_strGenre = text;
      task.m_strYear = "1999";
      task.m_nTrackNumber = 3;
      // Track 3 of 9 reaches the program as "03/09", both numbers padded to two digits.
      task.m_nTotalTracks = 9;
      task.m_strOutputDir = m_out.path() + "/";
      task.m_strFile = Out("track.mp3");
      const int status = onTheFly ? EncodeAll(*enc, Out("track"), 44100, 2, Sine(4410, 2, 44100, 440), &task)
                                  : RunFileMode(*enc, "track.mp3", &task);
      ASSERT_EQ(status, MIVU_OK) << enc->GetLastError();
      // The recorder writes its record to the output path it was given, so the record ends up at
      // the final file name.
      Record r = ReadRecord(Out("track.mp3"));
      ASSERT_EQ(r.args.size(), 7u);
      EXPECT_EQ(r.args[0], Recorder());
      EXPECT_EQ(r.args[2], text);
      EXPECT_EQ(r.args[3], "--artist=" + text);
      EXPECT_EQ(r.args[4], text);
      EXPECT_EQ(r.args[5], text + "1999");
      EXPECT_EQ(r.args[6], "03/09");
      // The program wrote into a private folder of the output folder; only the final file stays.
      EXPECT_EQ(r.args[1].rfind(m_out.path() + "/.plym-enc-", 0), 0u) << r.args[1];
      EXPECT_EQ(plym::test::ListDirectory(m_out.path()), std::vector<std::string>{"track.mp3"});
      EXPECT_FALSE(plym::FileExists(cwdPwned));
      // Removing the file lets the next iteration's listing again expect only its own output.
      std::filesystem::remove(Out("track.mp3"));
    }
  }
}

TEST_F(ExternalEncoderTest, FileModeGivesTheWavAndOnTheFlyThePipe) {
  // File mode: %1 is the WAV file itself, standard input is empty.
  auto file = Generic("%2 %1 -br %3 %4", false);
  // A bit rate of 160 makes %3 "160000" and %4 "160".
  file->nBitRate = 160;
  ASSERT_EQ(RunFileMode(*file, "f.mp3"), MIVU_OK) << file->GetLastError();
  Record r = ReadRecord(Out("f.mp3"));
  ASSERT_EQ(r.args.size(), 6u);
  EXPECT_EQ(r.args[2], InputWav());
  EXPECT_EQ(r.args[3], "-br");
  EXPECT_EQ(r.args[4], "160000");
  EXPECT_EQ(r.args[5], "160");
  EXPECT_EQ(r.input, "");

  // On the fly: %1 is "-" and the samples come through standard input, after the WAV header when
  // asked.
  const Samples samples = Sine(10000, 2, 44100, 440);
  // Samples holds two bytes per element, so the PCM the recorder must read is size() * 2 bytes.
  const std::string pcm(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  for (bool header : {false, true}) {
    SCOPED_TRACE(header);
    auto pipe = Generic("%2 %1", true, header);
    ASSERT_EQ(EncodeAll(*pipe, Out("p"), 44100, 2, samples), MIVU_OK) << pipe->GetLastError();
    r = ReadRecord(Out("p.mp3"));
    ASSERT_EQ(r.args.size(), 3u);
    EXPECT_EQ(r.args[2], "-");
    const std::string wantHeader =
        header ? std::string("RIFF\xFF\xFF\xFF\x7FWAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0"
                             "data\xDB\xFF\xFF\x7F",
                             44)
               : "";
    // The recorder's input must be exactly the optional 44-byte header followed by all the PCM,
    // with nothing added or dropped.
    EXPECT_EQ(r.input, wantHeader + pcm);
  }
  EXPECT_EQ(CEncoderDos::StdinWavHeader(22050, 1).substr(22, 14),
            std::string("\x01\0\x22\x56\0\0\x44\xAC\0\0\x02\0\x10\0", 14));
}

TEST_F(ExternalEncoderTest, VqfScriptIsWrittenInTheOutputFolderAndTheProgramReadsIt) {
  Set(ENCODER_DOS_VQF, "strUser1", Recorder());
  Set(ENCODER_DOS_VQF, "strUser2", "22KHz-32Kbps");
  auto enc = CreateEncoderObject(ENCODER_DOS_VQF);
  ASSERT_EQ(RunFileMode(*enc, "v.vqf"), MIVU_OK) << enc->GetLastError();
  Record r = ReadRecord(Out("v.vqf"));
  ASSERT_EQ(r.args.size(), 3u);
  EXPECT_EQ(r.args[1].rfind(m_out.path() + "/.plym-enc-", 0), 0u) << r.args[1];
  // The second argument ends in "/mivu.scr" (9 characters); cutting those off gives the private
  // folder used for the script and the temporary output.
  EXPECT_EQ(r.args[1].substr(r.args[1].size() - 9), "/mivu.scr");
  EXPECT_EQ(r.args[2], "-delete");
  const std::string workDir = r.args[1].substr(0, r.args[1].size() - 9);
  // The script names the WAV as input and temp.vqf in the same private folder as output; the mode
  // comes from strUser2.
  EXPECT_EQ(r.script, "[begin]\ninput = " + InputWav() + "\noutput = " + workDir +
                          "/temp.vqf\ntitle = \"-\"\nauthor = \"-\"\ncopyright = \"-\"\ncomment = \"-\"\n"
                          "mode = 22KHz-32Kbps\nchannel = 2\nquality = High\n[end]\n");
  // The script and the temporary file are both gone, and only the renamed output remains.
  EXPECT_EQ(plym::test::ListDirectory(m_out.path()), std::vector<std::string>{"v.vqf"});

  // A line break in a path would add a script line of its own: the run is refused.
  CEncoderDosVqf vqf;
  vqf.strUser1 = Recorder();
  std::atomic<int> percent{0};
  // The input path holds a line break; the encoder is used without InitEncoder and must fail
  // before writing any script.
  EXPECT_EQ(vqf.DosEncode(m_in / "a\nmode = x.wav", Out("w.vqf"), "", "", &percent, nullptr), MIVU_ERROR);
  EXPECT_EQ(vqf.GetLastError(), "Could not create VQF script file");
  EXPECT_EQ(plym::test::ListDirectory(m_out.path()), std::vector<std::string>{"v.vqf"});
}

TEST_F(ExternalEncoderTest, FailuresSayWhyWithTheProgramsLastLinesAndLeaveNoFile) {
  struct Case {
    const char* name;
    std::string program, parameters;
    bool onTheFly;
    std::vector<std::string> want;
  } cases[] = {
      {"exit status, file mode", Recorder(), "%2 --mode=fail", false,
       {"The external encoder " + Recorder() + " ended with exit status 3", "warning: something odd",
        "error: cannot encode this input"}},
      {"exit status, on the fly", Recorder(), "%2 --mode=fail", true,
       {"exit status 3", "error: cannot encode this input"}},
      {"no output", Recorder(), "%2 --mode=nooutput", false,
       {"The external encoder " + Recorder() + " wrote no output file"}},
      {"ends without reading", Recorder(), "%2 --mode=nooutput", true,
       {"Cannot send data to the external encoder (the program stopped reading its input, exit status 0)"}},
      {"missing program", "/nonexistent/encoder", "%1 %2", false,
       {"Cannot start the external encoder", "/nonexistent/encoder: No such file or directory"}},
      {"missing program, on the fly", "no-such-encoder-program", "%1 %2", true,
       {"Cannot start the external encoder"}},
      {"no program set", "", "%1 %2", false, {"Cannot start the external encoder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(ENCODER_DOS, "strUser1", c.program);
    Set(ENCODER_DOS, "strUser2", c.parameters);
    Set(ENCODER_DOS, "bOnTheFlyEncoding", c.onTheFly ? 1 : 0);
    auto enc = CreateEncoderObject(ENCODER_DOS);
    // Counting the messages first lets the test demand exactly one new message per failure, equal
    // to the last error.
    const size_t messagesBefore = Messages().size();
    const int status = c.onTheFly ? EncodeAll(*enc, Out("x"), 44100, 2, Sine(44100, 2, 44100, 440))
                                  : RunFileMode(*enc, "x.mp3");
    EXPECT_EQ(status, MIVU_ERROR);
    // Each expected piece is a substring of the last error, so the message may carry more lines
    // than listed.
    for (const std::string& want : c.want) EXPECT_NE(enc->GetLastError().find(want), std::string::npos) << want
                                                                                       << " in\n"
                                                                                       << enc->GetLastError();
    // Only the last lines: the early progress lines are gone.
    EXPECT_EQ(enc->GetLastError().find("Encoding frame 3\n"), std::string::npos);
    ASSERT_EQ(Messages().size(), messagesBefore + 1);
    EXPECT_EQ(Messages().back(), enc->GetLastError());
    // A failed run leaves the output folder empty, including the private work folder.
    EXPECT_TRUE(plym::test::ListDirectory(m_out.path()).empty());
  }
}

TEST_F(ExternalEncoderTest, AbortEndsAProgramThatNeverFinishesAndLeavesNothing) {
  for (bool onTheFly : {false, true}) {
    SCOPED_TRACE(onTheFly ? "on the fly" : "file mode");
    // Each mode has its own pid file, so the second pass does not see the first pass's ids.
    const std::string pidFile = m_in / (onTheFly ? "pids1" : "pids0");
    auto enc = Generic("%2 --mode=hang --pidfile=" + pidFile, onTheFly);
    std::atomic<bool> abort{false};
    enc->SetAbortFlag(&abort);
    // The program (and the child it starts) ignore SIGTERM and never read: the abort must end them.
    std::thread aborter([&] {
      while (ReadPids(pidFile).size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      abort = true;
    });
    auto start = std::chrono::steady_clock::now();
    int status;
    if (onTheFly) {
      ASSERT_EQ(enc->InitEncoder(nullptr), MIVU_OK);
      ASSERT_EQ(enc->OpenStream(Out("hang"), 44100, 2), MIVU_OK);
      // One chunk of the encoder's input buffer size is written repeatedly until EncodeChunk stops
      // returning MIVU_OK.
      Samples chunk(enc->m_dwInBufferSize);
      // The pipe fills, then the write waits for the abort.
      do status = enc->EncodeChunk(chunk.data(), uint32_t(chunk.size()));
      while (status == MIVU_OK);
      // Closing a stream after the abort also reports an error.
      EXPECT_EQ(enc->CloseStream(), MIVU_ERROR);
      enc->DeInitEncoder();
    } else {
      status = RunFileMode(*enc, "hang.mp3", nullptr, &abort);
    }
    aborter.join();
    // The time from start to the abort's end is recorded as a test property; it is not asserted.
    RecordProperty(onTheFly ? "abort_ms_on_the_fly" : "abort_ms_file_mode",
                   int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                           .count()));
    EXPECT_EQ(status, MIVU_ERROR);
    EXPECT_EQ(enc->GetLastError(), "aborted");
    // Every recorded id, parent and child, must be gone once the encoder returns.
    for (pid_t pid : ReadPids(pidFile)) EXPECT_TRUE(ProcessGone(pid)) << pid;
    EXPECT_TRUE(plym::test::ListDirectory(m_out.path()).empty());
    // An abort adds no message, unlike the failures in the previous test.
    EXPECT_TRUE(Messages().empty());
  }
}

}  // namespace
}  // namespace plym::test
