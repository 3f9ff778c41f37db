/*
 * Builds an ALSA configuration that makes plain files act as microphone and speaker, and supplies
 * the helpers that fill and read such files. The constructor creates the input file and writes the
 * .asoundrc into the test's home; append() can extend it later. A test typically writes a tone
 * with make_tone_raw, lets the code under test play or record, and turns the result into floats
 * with read_s16_raw. Raw files carry no header, so writer and reader must agree on rate, width and
 * channel count by themselves.
 */
#include "tests/support/asound_fixture.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

// POSIX leaves this declaration to the program. Passing it on gives the child the environment as
// the test has set it.
extern char** environ;

namespace vemra::test {

namespace fs = std::filesystem;

namespace {

// A plug over the file plugin with a fixed raw format, so the files hold S16_LE mono.
std::string file_pcm(const char* name, const fs::path& out, const fs::path* in, int rate) {
    std::ostringstream s;
    s << "pcm." << name << " {\n"
      << "  type plug\n"
      << "  slave {\n"
      << "    pcm {\n"
      << "      type file\n"
      << "      slave.pcm { type null }\n"
      << "      file \"" << out.string() << "\"\n";
    // Without an input file, capture falls through to the null plugin and yields silence.
    if (in) s << "      infile \"" << in->string() << "\"\n";
    s << "      format \"raw\"\n"
      << "    }\n"
      << "    format S16_LE\n"
      << "    rate " << rate << "\n"
      << "    channels 1\n"
      << "  }\n"
      << "}\n";
    return s.str();
}

}  // namespace

AsoundFixture::AsoundFixture(const TempEnv& env, int input_rate, bool with_default)
    : asoundrc_(env.home() / ".asoundrc"),
      input_(env.root() / "mic-in.raw"),
      output_(env.root() / "speaker-out.raw") {
    // Created before any device is opened, because the file plugin needs its infile to exist by
    // then.
    write_file(input_, "");
    // The microphone also needs a file for its playback side, hence /dev/null. The blackhole
    // defines only a playback half, so it cannot be opened for capture.
    std::string text = file_pcm(MIC, "/dev/null", &input_, input_rate) +
                       file_pcm(SPEAKER, output_, nullptr, 48000) + "pcm." + BLACKHOLE +
                       " {\n  type asym\n  playback.pcm { type null }\n}\n";
    // The "!" replaces the system's default PCM instead of merging with it.
    if (with_default)
        text += std::string("pcm.!default {\n  type asym\n  playback.pcm \"") + SPEAKER +
                "\"\n  capture.pcm \"" + MIC + "\"\n}\n";
    write_file(asoundrc_, text);
}

void AsoundFixture::append(const std::string& config_text) const {
    std::ofstream out(asoundrc_, std::ios::binary | std::ios::app);
    out << config_text << "\n";
}

bool has_sound_card() {
    // With the error code a missing /dev/snd gives an empty loop and so false, not an exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/snd", ec))
        if (entry.path().filename().string().rfind("pcmC", 0) == 0) return true;
    return false;
}

int run_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    // The spawn call takes non-const pointers but does not write through them. They point into
    // argv, which outlives the call, and the list must end in a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal has no exit status and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool make_tone_raw(const fs::path& path, int rate, double frequency, double seconds,
                   double amplitude) {
    return run_program({"sox",
                        "-q",
                        "-n",
                        "-r",
                        std::to_string(rate),
                        "-c",
                        "1",
                        "-b",
                        "16",
                        "-e",
                        "signed-integer",
                        "-t",
                        "raw",
                        path.string(),
                        "synth",
                        std::to_string(seconds),
                        "sine",
                        std::to_string(frequency),
                        "vol",
                        std::to_string(amplitude)}) == 0;
}

std::vector<float> read_s16_raw(const fs::path& path) {
    const std::string bytes = read_file(path);
    // The division drops an odd last byte: 5 bytes give 2 samples.
    std::vector<float> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int16_t v = 0;
        std::memcpy(&v, bytes.data() + 2 * i, 2);
        // Dividing by 32768 maps -32768 to exactly -1, while 32767 stays just below 1.
        out[i] = static_cast<float>(v) / 32768.f;
    }
    return out;
}

}  // namespace vemra::test
