/*
 * Runs an external command-line encoder as a child process. DosEncode gives it a finished input
 * file and waits for it. OpenStream, EncodeChunk and CloseStream instead pipe samples to its
 * standard input, with an optional WAV header first. Each run writes into a private folder beside
 * the output. FinishRun checks the exit and the file, then moves the file into place. EndRun kills
 * the child and deletes the folder, and Fail and Aborted record the outcome and call it.
 */
#include "encoders/EncoderDos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <filesystem>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "encoders/CommandTemplate.h"

namespace {

struct DosDefaults {
  int id;
  const char* name;
  const char* parameters;
  const char* extension;
  int settingsPage;
  bool id3v1, id3v2, riffWav;
};

// One entry per encoder ID: name, argument template, extension, settings page, and whether ID3v1,
// ID3v2 and RIFF-WAV are allowed.
const DosDefaults kDefaults[] = {
    {ENCODER_DOS, "External Encoder", "%1 %2 -br %3", "mp3", 141, true, true, true},
    {ENCODER_DOS_VQF, "Yamaha VQF encoder", "44KHz-48Kbps", "vqf", 3050, true, true, false},
    {ENCODER_DOS_AAC, "Astrid/Quartex AAC encoder", "%1 %2 %4", "aac", 141, true, true, false},
    {ENCODER_DOS_PSYTEL, "Psytel AAC encoder", "-br %4 -if %1 -of %2", "aac", 141, true, true, false},
    {ENCODER_DOS_XING, "External Xing Encoder", "", "mp3", 3056, true, true, true},
    {ENCODER_DOS_MPP, "External Musepack Encoder", "--verbose %1 %2", "mpc", 169, true, false, false},
};

const DosDefaults& DefaultsOf(int id) {
  for (const DosDefaults& d : kDefaults)
    if (d.id == id) return d;
  // An unknown ID gets the generic encoder's defaults.
  return kDefaults[0];
}

// Output formats whose files carry ID3 tags and, for MPEG audio, a RIFF-WAV wrapper. The generic
// encoder writes whatever its program writes: an Ogg or FLAC file must not get an ID3 tag glued on.
bool CarriesId3(const std::string& ext) {
  // Case-insensitive, so "MP3" matches too.
  for (const char* e : {"mp3", "mp2", "mp1", "mpa", "aac", "mpc", "vqf"})
    if (strcasecmp(ext.c_str(), e) == 0) return true;
  return false;
}
bool IsMpegAudio(const std::string& ext) {
  for (const char* e : {"mp3", "mp2", "mp1", "mpa"})
    if (strcasecmp(ext.c_str(), e) == 0) return true;
  return false;
}

std::string TwoDigits(int n) {
  char text[16];
  // Pads to at least two digits: 7 gives "07", 123 stays "123".
  snprintf(text, sizeof text, "%02d", n);
  return text;
}

void PutLe16(std::string& s, uint16_t v) {
  // Little-endian, low byte first: 0x1234 gives 0x34 then 0x12.
  s += char(v & 0xFF);
  s += char(v >> 8);
}
void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// Puts the program's output at `target`. A regular file already there was reserved by the caller
// (a job's temporary name, which it holds open and later renames): it gets the content in place, so
// it stays the caller's file. Otherwise the output is renamed. False with errno set.
bool MoveIntoPlace(const std::string& from, const std::string& target) {
  struct stat st {};
  // lstat keeps a symbolic link at the target from being followed; a link, a missing file or a
  // non-regular file is replaced by renaming.
  if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return rename(from.c_str(), target.c_str()) == 0;
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  int out = in < 0 ? -1 : open(target.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  bool ok = out >= 0;
  while (ok) {
    // Copies in steps of up to 1 GiB; a return of 0 means the input is used up. The source stays
    // in the work folder until EndRun deletes it.
    ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) break;
    // When the kernel cannot copy between these files, it falls back to a read and write loop. A
    // short write, or a read that ends below zero, fails the move.
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL)) {
      char buffer[65536];
      while (ok && (n = read(in, buffer, sizeof buffer)) > 0) ok = write(out, buffer, size_t(n)) == n;
      ok = ok && n == 0;
      break;
    }
    ok = n > 0;
  }
  // errno is saved before the closes, which may change it.
  const int err = errno;
  if (out >= 0 && close(out) != 0) ok = false;
  if (in >= 0) close(in);
  errno = ok ? 0 : err;
  return ok;
}

}  // namespace

CEncoderDos::CEncoderDos(int id) {
  const DosDefaults& d = DefaultsOf(id);
  m_nEncoderID = id;
  m_strEncoderName = d.name;
  strUser2 = d.parameters;
  strExtention = d.extension;
  // Set before LoadSettings, so a stored bit rate still wins.
  if (id == ENCODER_DOS_AAC || id == ENCODER_DOS_PSYTEL) nBitRate = 128;
  // Debian's Musepack tools install the encoder on the PATH.
  if (id == ENCODER_DOS_MPP) strUser1 = "mpcenc";
  m_dwInBufferSize = 4096;
  LoadSettings();
  if (id == ENCODER_DOS_MPP) {
    // Forced after loading, overriding any stored extension or header setting.
    strExtention = d.extension;
    bSendStdinWavHeader = true;
  }
  // The extension ends up in the output's path: it must stay a file-name suffix.
  if (strExtention.empty() || strExtention.find_first_of("/\\") != std::string::npos ||
      strExtention.find_first_not_of('.') == std::string::npos)
    strExtention = d.extension;
  m_bChunkSupport = bOnTheFlyEncoding && id != ENCODER_DOS_VQF;
  // An ID3 or RIFF flag needs both the default and a fitting extension: the generic encoder set to
  // "ogg" gets none of them.
  m_bId3V1Support = d.id3v1 && CarriesId3(strExtention);
  m_bId3V2Support = d.id3v2 && CarriesId3(strExtention);
  m_bRiffWavSupport = d.riffWav && IsMpegAudio(strExtention);
  m_strDllName.clear();
}

CEncoderDos::~CEncoderDos() { EndRun(); }

int CEncoderDos::GetSettingsPage() { return DefaultsOf(m_nEncoderID).settingsPage; }

void CEncoderDos::LoadSettings() {
  CEncoder::LoadSettings();
  // Stored as 0 or 1 in the encoder's own section; the current value is the default.
  bSendStdinWavHeader = Config().Ini().GetValue(GetSettingsSection(), "bSendStdinWavHeader", bSendStdinWavHeader ? 1 : 0) != 0;
}

void CEncoderDos::SaveSettings() {
  CEncoder::SaveSettings();
  Config().Ini().SetValue(GetSettingsSection(), "bSendStdinWavHeader", bSendStdinWavHeader ? 1 : 0);
}

int CEncoderDos::InitEncoder(CEncoderTask* pTask) {
  // Both modes report success: a file-mode caller has nothing to stop for here.
  m_strLastError.clear();
  return CEncoder::InitEncoder(pTask);
}

int CEncoderDos::DeInitEncoder() {
  EndRun();
  return BaseDeInitEncoder();
}

std::vector<std::string> CEncoderDos::BuildArgv(const std::string& input, const std::string& output) {
  CommandValues v;
  v.input = input;
  v.output = output;
  // Both rate forms are offered: nBitRate 128 gives "128000" and "128".
  v.bitsPerSec = std::to_string(nBitRate * 1000);
  v.kbitPerSec = std::to_string(nBitRate);
  if (const CEncoderTask* t = Task()) {
    v.track = TwoDigits(t->m_nTrackNumber);
    v.tracks = TwoDigits(t->m_nTotalTracks);
    v.artist = t->m_strArtist;
    v.album = t->m_strAlbum;
    v.title = t->m_strTrackName;
    v.genre = t->m_strGenre;
    v.year = t->m_strYear;
  } else {
    // Without a task the track fields still fill in as "00".
    v.track = v.tracks = "00";
  }
  return BuildCommand(strUser1, strUser2, v);
}

std::string CEncoderDos::StdinWavHeader(int rate, int channels) {
  // A 44-byte PCM WAV header. The byte rate is rate*channels*2, so 44100 Hz stereo gives 176400
  // with a block align of 4. The size fields are constants because the stream's length is not
  // known when the header is sent.
  std::string h = "RIFF";
  PutLe32(h, 0x7FFFFFFF);
  h += "WAVEfmt ";
  PutLe32(h, 16);
  PutLe16(h, 1);
  PutLe16(h, uint16_t(channels));
  PutLe32(h, uint32_t(rate));
  PutLe32(h, uint32_t(rate * channels * 2));
  PutLe16(h, uint16_t(channels * 2));
  PutLe16(h, 16);
  h += "data";
  PutLe32(h, 0x7FFFFFDB);
  return h;
}

int CEncoderDos::Fail(const std::string& message) {
  m_strLastError = message;
  // Marks the run failed so a later CloseStream without a child still reports the error.
  m_bRunFailed = true;
  PLYM_TRACE0(TraceModule::EncoderDos, "%s\n", message.c_str());
  plym::UI().ShowMessage(message, plym::MessageKind::Error);
  EndRun();
  return MIVU_ERROR;
}

bool CEncoderDos::BeginRun(const std::string& finalFile) {
  // Ends any earlier run first, so only one child and one work folder exist at a time.
  EndRun();
  m_strLastError.clear();
  m_bRunFailed = false;
  m_strFinalFile = finalFile;
  // A folder of our own in the output folder: the program's output (and the VQF script) cannot
  // meet another job's files, and the rename into place stays on one file system.
  const std::string folder = plym::SplitPath(finalFile).dir;
  // An empty folder becomes "./". mkdtemp replaces the X's and creates the folder for this user
  // only.
  std::string dir = (folder.empty() ? "./" : folder) + ".plym-enc-XXXXXX";
  if (!mkdtemp(dir.data())) {
    Fail(FormatString(3137, dir.c_str()) + ": " + std::strerror(errno));
    return false;
  }
  m_strWorkDir = dir;
  m_strTempFile = dir + "/temp." + strExtention;
  return true;
}

int CEncoderDos::Aborted() {
  // The job knows it aborted; no message, and nothing of the run stays.
  m_strLastError = "aborted";
  m_bRunFailed = true;
  EndRun();
  return MIVU_ERROR;
}

void CEncoderDos::EndRun() {
  m_child.reset();  // terminates a program still running
  if (!m_strWorkDir.empty()) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing.
    std::filesystem::remove_all(m_strWorkDir, ec);
    m_strWorkDir.clear();
  }
}

int CEncoderDos::FinishRun() {
  // Needs a started child; its first argument names the program in messages.
  const std::string program = m_child->Argv().front();
  const std::string tail = m_child->OutputTail();
  const std::string details = tail.empty() ? "" : "\n" + tail;
  if (!m_child->Succeeded())
    return Fail(FormatString(3460, program.c_str(), m_child->DescribeEnd().c_str()) + details);
  struct stat st {};
  // A run only counts if the program exited well and left a regular, non-empty file.
  if (stat(m_strTempFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
    return Fail(FormatString(3461, program.c_str()) + details);
  PLYM_TRACE0(TraceModule::EncoderDos, "Renaming file from \"%s\" to \"%s\"\n", m_strTempFile.c_str(),
              m_strFinalFile.c_str());
  if (!MoveIntoPlace(m_strTempFile, m_strFinalFile))
    return Fail(FormatString(3462, m_strFinalFile.c_str(), std::strerror(errno)));
  EndRun();
  return MIVU_OK;
}

int CEncoderDos::DosEncode(const std::string& strInFileName, const std::string& strOutFileName,
                           const std::string& strOutBaseName, const std::string& strOutDir,
                           std::atomic<int>* pnPercent, const std::atomic<bool>* pbAbort) {
  const std::string finalFile =
      strOutFileName.empty() ? plym::WithTrailingSlash(strOutDir) + strOutBaseName + "." + strExtention : strOutFileName;
  PLYM_TRACE0(TraceModule::EncoderDos, "Input File Name is \"%s\"\n", strInFileName.c_str());
  PLYM_TRACE0(TraceModule::EncoderDos, "Output File Name is \"%s\"\n", finalFile.c_str());
  if (pnPercent) *pnPercent = 0;
  if (!BeginRun(finalFile)) return MIVU_ERROR;
  if (!PrepareRun(strInFileName, m_strTempFile)) return Fail(m_strLastError);
  m_child = std::make_unique<CChildProcess>(BuildArgv(strInFileName, m_strTempFile),
                                            CChildProcess::PriorityClass(Config().ThreadPriority), false);
  if (!m_child->Start()) return Fail(GetString(3132) + "\n" + m_child->Error());
  PLYM_TRACE0(TraceModule::EncoderDos, "Executing: %s (process %d)\n", m_child->Argv().front().c_str(),
              int(m_child->Pid()));
  // The caller's abort flag is used when given, otherwise the member one.
  if (!m_child->Wait(pbAbort ? pbAbort : m_pbAbort)) return Aborted();
  int status = FinishRun();
  // File mode reports no progress in between: only 0 at the start and 100 on success.
  if (status == MIVU_OK && pnPercent) *pnPercent = 100;
  return status;
}

int CEncoderDos::OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderDos, "CEncoderDos::OpenStream(%s, %d, %d)\n", strFileName.c_str(),
                   nSampleRate, nChannels);
  m_nInputChannels = nChannels;
  if (!BeginRun(strFileName + "." + strExtention)) return MIVU_ERROR;
  // "-" stands for the input, so the program reads the piped samples from standard input.
  if (!PrepareRun("-", m_strTempFile)) return Fail(m_strLastError);
  m_child = std::make_unique<CChildProcess>(BuildArgv("-", m_strTempFile),
                                            CChildProcess::PriorityClass(Config().ThreadPriority), true);
  if (!m_child->Start()) return Fail(GetString(3132) + "\n" + m_child->Error());
  PLYM_TRACE0(TraceModule::EncoderDos, "Executing: %s (process %d)\n", m_child->Argv().front().c_str(),
              int(m_child->Pid()));
  if (int status = InitInputStream(); status != MIVU_OK) {
    EndRun();
    return status;
  }
  if (bSendStdinWavHeader) {
    const std::string header = StdinWavHeader(nSampleRate, nChannels);
    // A failed header write goes through EncodeChunk's error path, which collects how the program
    // ended.
    if (!m_child->Write(header.data(), header.size(), m_pbAbort)) return EncodeChunk(nullptr, 0);
  }
  return MIVU_OK;
}

int CEncoderDos::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (!m_child) return MIVU_ERROR;
  // A null pointer or zero count skips conversion. A null pointer then always reaches the error
  // path, while a non-null pointer with zero samples writes nothing and succeeds.
  const uint32_t n = pbsInSamples && dwNumSamples ? ProcessInput(pbsInSamples, dwNumSamples) : 0;
  if (pbsInSamples && m_child->Write(m_pInBuffer.get(), n * sizeof(int16_t), m_pbAbort)) return MIVU_OK;
  // The program stopped reading: say how it ended and what it said last.
  if (m_pbAbort && *m_pbAbort) return Aborted();
  const std::string why = m_child->Error();
  // Closing its input lets the program see the end and exit, so the wait can report how it ended.
  m_child->CloseInput();
  if (!m_child->Wait(m_pbAbort)) return Aborted();
  const std::string tail = m_child->OutputTail();
  return Fail(GetString(3133) + " (" + why + ", " + m_child->DescribeEnd() + ")" + (tail.empty() ? "" : "\n" + tail));
}

int CEncoderDos::CloseStream() {
  if (!m_child) {
    BaseCloseStream();
    // No child means the run has already ended, through Fail or Aborted or never started; its
    // recorded failure is returned.
    return m_bRunFailed ? MIVU_ERROR : MIVU_OK;
  }
  // The end of input lets the program finish; FinishRun then checks the output and moves it into
  // place.
  m_child->CloseInput();
  int status = m_child->Wait(m_pbAbort) ? FinishRun() : Aborted();
  BaseCloseStream();
  return status;
}

std::string CEncoderDosXing::OptionString() const {
  std::string s = "%1 %2";
  // Flags come from the settings, and bits 1, 2, 4 and 8 of nUser1 each add one option: nUser1 5
  // adds " -d -s".
  if (bOriginal == 0) s += " -o";
  if (bCopyRight == 0) s += " -c";
  if (nUser1 & 1) s += " -d";
  if (nUser1 & 2) s += " -l";
  if (nUser1 & 4) s += " -s";
  if (nUser1 & 8) s += " -r";
  // nMode 1 passes nUser2 with -v; any other mode keeps the %3 bit-rate placeholder.
  s += nMode == 1 ? " -v " + std::to_string(nUser2) : " -b %3";
  return s;
}

std::vector<std::string> CEncoderDosXing::BuildArgv(const std::string& input, const std::string& output) {
  // Rebuilt before every run, so the template always follows the current settings.
  strUser2 = OptionString();
  return CEncoderDos::BuildArgv(input, output);
}
