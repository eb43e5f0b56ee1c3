// What the program does with the files a user names, run as a process:
// command lines whose outputs name an input or another output are refused
// before anything is written; refused inputs leave no output; a WAV output
// says in its header what it holds, in whole frames; an output that cannot
// be written whole is not left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

uint32_t le32(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The files of the scratch folder a case may touch, with their bytes; an
// absent file is missing from the map.
std::map<std::string, Bytes> snapshot(const std::vector<std::string>& names)
{
    std::map<std::string, Bytes> files;
    for (const std::string& name : names)
        if (fileExists(name)) files[name] = readFile(name);
    return files;
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// What a WAV file's chunks say, read from the bytes alone: the walk from
// offset 12 must land exactly on the end of the file.
struct WaveLayout {
    bool walksToTheEnd = false;
    uint32_t riffSize = 0;
    uint32_t dataSize = 0;
    size_t dataOffset = 0;
};

WaveLayout layoutOf(const Bytes& b)
{
    WaveLayout w;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return w;
    w.riffSize = le32(b, 4);
    size_t at = 12;
    while (at + 8 <= b.size()) {
        const uint32_t size = le32(b, at + 4);
        if (std::memcmp(&b[at], "data", 4) == 0) {
            w.dataSize = size;
            w.dataOffset = at + 8;
        }
        at += 8 + static_cast<size_t>(size) + (size & 1);
    }
    w.walksToTheEnd = at == b.size();
    return w;
}

Bytes wave16(size_t frames, bool withChunks)
{
    return makeWave(encodeSamples(testSignal(frames), 16, false), 16, false, withChunks).whole();
}

}  // namespace

// Every output (the audio output, -x/-X, --mpx) compared with every input
// (the audio input, -s) and with the other outputs, by what the names
// resolve to: exit 1, nothing written, every file as it was.
TEST(FileSafetyProgram, ClashingFileNamesAreRefused)
{
    const Bytes input = wave16(3000, false);
    const Bytes settings = textBytes("[PNR]\nEnabled=1\n");
    const Bytes oldOutput = textBytes("an older output\n");
    ASSERT_EQ(mkdir("sub", 0755), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool outputExists;
    } cases[] = {
        {"exportNamesTheInput", {"in.wav", "out.wav", "-x", "in.wav"}, false},
        {"fullExportNamesTheInput", {"in.wav", "out.wav", "-X", "in.wav"}, false},
        {"exportNamesTheOutput", {"in.wav", "out.wav", "-x", "out.wav"}, true},
        {"exportNamesTheNewOutput", {"in.wav", "out.wav", "--export", "./out.wav"}, false},
        {"exportNamesTheSettings", {"in.wav", "out.wav", "-s", "set.vnx", "-X", "set.vnx"}, false},
        {"exportOnlyNamesTheSettings", {"-s", "set.vnx", "-x", "sub/../set.vnx"}, false},
        {"outputNamesTheSettings", {"in.wav", "set.vnx", "-s", "set.vnx"}, false},
        {"outputIsAHardLinkOfTheInput", {"in.wav", "link.wav"}, false},
        {"mpxNamesTheInput", {"in.wav", "out.wav", "--mpx", "in.wav"}, false},
        {"mpxNamesTheOutput", {"in.wav", "out.wav", "--mpx", "out.wav"}, true},
        {"mpxNamesTheNewOutput", {"in.wav", "out.wav", "--mpx", "sub/../out.wav"}, false},
        {"mpxNamesTheSettings", {"in.wav", "out.wav", "-s", "set.vnx", "--mpx", "set.vnx"}, false},
        {"mpxThroughADanglingLink", {"in.wav", "new.wav", "--mpx", "dangling.wav"}, false},
        {"mpxNamesTheExport", {"in.wav", "out.wav", "-x", "mpx.wav", "--mpx", "mpx.wav"}, false},
    };
    const std::vector<std::string> names = {"in.wav",  "out.wav",      "set.vnx", "link.wav",
                                            "new.wav", "dangling.wav", "mpx.wav"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& n : names) unlink(n.c_str());
        writeFile("in.wav", input);
        writeFile("set.vnx", settings);
        if (c.outputExists) writeFile("out.wav", oldOutput);
        ASSERT_EQ(link("in.wav", "link.wav"), 0);
        ASSERT_EQ(symlink("new.wav", "dangling.wav"), 0);
        const auto before = snapshot(names);
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = velorin(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "name the same file")) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_TRUE(snapshot(names) == before);
        EXPECT_FALSE(fileExists("new.wav"));
    }

    // Standard output appended to the input file.
    for (const std::string& n : names) unlink(n.c_str());
    writeFile("in.wav", input);
    const RunResult r = shell(std::string(VELORIN_BINARY) + " -q in.wav - >> in.wav");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "the output file (-) and the input file (in.wav) name the same file"))
        << r.err;
    EXPECT_EQ(readFile("in.wav"), input);

    // Distinct files still run.
    writeFile("set.vnx", settings);
    const RunResult ok = velorin({"-q", "in.wav", "out.wav", "-s", "set.vnx", "-x", "export.vnx"});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(readFile("in.wav"), input);
    EXPECT_EQ(readFile("set.vnx"), settings);
    EXPECT_GT(readFile("out.wav").size(), input.size() / 2);
    // /dev/null named twice loses nothing (in some containers it is a
    // regular file, which must not make it a clash).
    const RunResult twice = velorin({"-q", "in.wav", "/dev/null", "-x", "/dev/null"});
    EXPECT_EQ(twice.exitCode, 0) << twice.err;
}

// Inputs the program refuses (a chunk that runs past the end, a format it
// cannot process, a rate of 0 Hz) write nothing: no output file, nothing on
// standard output, from a file and from a pipe.
TEST(FileSafetyProgram, RefusedHeadersWriteNothing)
{
    const Bytes audio = encodeSamples(testSignal(2000), 16, false);
    Bytes pastTheEnd = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    putChunk(pastTheEnd, "fmt ", formatBody(16, false));
    pastTheEnd.insert(pastTheEnd.end(), {'L', 'I', 'S', 'T'});
    put32(pastTheEnd, 1000000);  // runs past the end: the audio below would be its body
    putChunk(pastTheEnd, "data", audio);

    Bytes mp3 = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    Bytes body = formatBody(16, false);
    body[0] = 0x55;
    putChunk(mp3, "fmt ", body);
    putChunk(mp3, "data", audio);

    Bytes zeroHz = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    putChunk(zeroHz, "fmt ", formatBody(16, false, 0));
    putChunk(zeroHz, "data", audio);

    struct Case {
        const char* name;
        const Bytes& input;
        const char* message;
    } cases[] = {
        {"chunkPastTheEnd", pastTheEnd, "some data was following, but was truncated afterwards"},
        {"badFormat", mp3, "(tag 0x0055) is not supported"},
        {"zeroHz", zeroHz, "sample rate of 0 Hz"},
    };
    const std::string program = VELORIN_BINARY;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("refused.wav", c.input);
        unlink("refused-out.wav");
        RunResult r = velorin({"-q", "refused.wav", "refused-out.wav"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_FALSE(fileExists("refused-out.wav"));

        r = velorin({"-q", "refused.wav", "-"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out.size(), 0u);

        r = shell("cat refused.wav | " + program + " -q - - > piped.out");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(readFile("piped.out").size(), 0u);
        r = shell("cat refused.wav | " + program + " -q - refused-out.wav");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_FALSE(fileExists("refused-out.wav"));
    }

    // A header too large to hold back (17 MiB before the data chunk), cut
    // after it: the output file it had to open is removed.
    Bytes large = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    putChunk(large, "fmt ", formatBody(16, false));
    putChunk(large, "JUNK", Bytes(17u << 20, 0));
    large.insert(large.end(), {'d', 'a', 't', 'a', 0xe8, 0x03, 0, 0});
    writeFile("refused.wav", large);
    writeFile("refused-out.wav", textBytes("an older output\n"));
    const RunResult r = velorin({"-q", "refused.wav", "refused-out.wav"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "audio data was following, but was truncated afterwards")) << r.err;
    EXPECT_FALSE(fileExists("refused-out.wav"));
    // An output that is no file of the run's own (a link to a device) is
    // never removed.
    ASSERT_EQ(symlink("/dev/null", "null-link.wav"), 0);
    const RunResult linked = velorin({"-q", "refused.wav", "null-link.wav"});
    EXPECT_EQ(linked.exitCode, 1);
    struct stat st;
    EXPECT_EQ(lstat("null-link.wav", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// An export to a name that is no file of its own (a FIFO, a link to a
// device, standard output) is written into it; replacing it with a new file
// would destroy it (as root, /dev/null or /dev/stdout themselves).
TEST(FileSafetyProgram, ExportsIntoSpecialFilesKeepThem)
{
    ASSERT_EQ(mkfifo("export.fifo", 0644), 0);
    ASSERT_EQ(symlink("/dev/null", "export-null.vnx"), 0);
    const std::string program = VELORIN_BINARY;
    RunResult r = shell("timeout 20 cat export.fifo > from-fifo.vnx & " + program +
                        " -q -x export.fifo; s=$?; wait; exit $s");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = velorin({"-q", "-x", "export-null.vnx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = velorin({"-q", "-X", "/dev/fd/1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat("export.fifo", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat("export-null.vnx", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The FIFO's reader got the export; the full export (-X, the
    // configuration too) went to standard output, where the test reads it.
    const std::string exported = readText("from-fifo.vnx");
    EXPECT_TRUE(contains(exported, "\n[PNR]\n")) << exported.size();
    EXPECT_TRUE(contains(r.out, "\n[PNR]\n")) << r.out.size();
    EXPECT_TRUE(contains(r.out, "[Velorin Configuration]")) << r.out.size();
}

// Inputs of other audio containers, which would otherwise be processed as
// raw PCM (their header as loud noise): refused by name, from a file and
// from a pipe, with nothing written.
TEST(FileSafetyProgram, OtherContainersAreRefused)
{
    const Bytes audio = encodeSamples(testSignal(2000), 16, false);
    auto file = [&](const std::string& start) {
        Bytes b(start.begin(), start.end());
        b.insert(b.end(), audio.begin(), audio.end());
        return b;
    };
    const std::string rf64Start = std::string("RF64\xff\xff\xff\xffWAVEds64", 16) + std::string(28, '\0');
    struct Case {
        const char* name;
        Bytes input;
        const char* kind;
    } cases[] = {
        {"rf64", file(rf64Start), "an RF64 file"},
        {"bigEndianRiff", file(std::string("RIFX\0\0\x10\0WAVEfmt ", 16)), "a big-endian RIFF (RIFX) file"},
        {"riffVideo", file(std::string("RIFF\0\0\x10\0AVI LIST", 16)), "a RIFF file of the form \"AVI \""},
        {"aiff", file(std::string("FORM\0\0\x10\0AIFFCOMM", 16)), "an AIFF file"},
        {"mp3", file(std::string("ID3\x04\0\0\0\0\0\x20", 10)), "an MP3 file (ID3 tag)"},
        {"flac", file("fLaC\x00\x00\x00\x22"), "a FLAC file"},
        {"ogg", file(std::string("OggS\0\x02\0\0", 8)), "an Ogg file"},
    };
    const std::string program = VELORIN_BINARY;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("other.wav", c.input);
        unlink("other-out.wav");
        RunResult r = velorin({"-q", "other.wav", "other-out.wav"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(contains(r.err, std::string("Error: The input is ") + c.kind)) << r.err;
        EXPECT_FALSE(fileExists("other-out.wav"));
        r = shell("cat other.wav | " + program + " -q -b 16 - - > piped.out");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(readFile("piped.out").size(), 0u);
    }
}

// An output that cannot be written whole (here a file size limit, as a
// full disk) is not left half written: the audio output and the multiplex
// file are removed, a linked file is emptied and its link kept; exit 2.
TEST(FileSafetyProgram, OutputsThatCannotBeWrittenWholeAreNotLeft)
{
    writeFile("long.wav", makeWave(encodeSamples(testSignal(88200), 16, false), 16, false, false).whole());
    // 100 KiB in 512-byte blocks; writes past it fail instead of ending the
    // program.
    const std::string limited = "trap '' XFSZ; ulimit -f 200; exec " + std::string(VELORIN_BINARY) + " -q ";
    RunResult r = shell(limited + "long.wav limited-out.wav");
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(contains(r.err, "Unable to write to output, c=")) << r.err;
    EXPECT_TRUE(contains(r.err, "The output file limited-out.wav could not be written whole; it is removed"))
        << r.err;
    EXPECT_FALSE(fileExists("limited-out.wav"));

    writeFile("target.wav", textBytes("an older output\n"));
    ASSERT_EQ(symlink("target.wav", "linked-out.wav"), 0);
    r = shell(limited + "long.wav linked-out.wav");
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(contains(r.err, "it is emptied")) << r.err;
    EXPECT_TRUE(fileExists("linked-out.wav"));
    EXPECT_TRUE(readFile("target.wav").empty());

    // The audio output through a pipe, which the limit does not reach.
    r = shell(limited + "long.wav - -p \"Broadcasting/FM Stereo 50us\" --mpx limited-mpx.wav | wc -c");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Error: Unable to write the MPX output limited-mpx.wav")) << r.err;
    EXPECT_FALSE(fileExists("limited-mpx.wav"));
}

// A WAV output that is a file says what it holds at every end: an input
// shorter than its header, a pipe input with the stream sizes, an input
// that ends inside a sample, chunks after the audio kept. Its data is whole
// frames. A pipe output keeps the stream sizes.
TEST(FileSafetyProgram, WaveSizesTellWhatTheFileHolds)
{
    const WaveParts whole = makeWave(encodeSamples(testSignal(3000), 16, false), 16, false, true);
    const Bytes full = whole.whole();

    Bytes shortInput(full.begin(), full.begin() + static_cast<long>(whole.head.size() + 4000));
    Bytes midSample(full.begin(), full.begin() + static_cast<long>(whole.head.size() + 4001));

    // A data chunk of odd size, its pad byte, then the chunks after it.
    WaveParts odd = makeWave(Bytes(whole.audio.begin(), whole.audio.begin() + 4003), 16, false, true);
    odd.audio.push_back(0);  // the pad byte
    Bytes oddData = odd.whole();
    const uint32_t riff = static_cast<uint32_t>(oddData.size() - 8);
    for (int i = 0; i < 4; ++i) oddData[4 + i] = static_cast<uint8_t>(riff >> (8 * i));

    Bytes streamed = whole.head;
    for (size_t at : {size_t{4}, whole.head.size() - 4})
        for (int i = 0; i < 4; ++i) streamed[at + static_cast<size_t>(i)] = 0xFF;
    streamed.insert(streamed.end(), whole.audio.begin(), whole.audio.begin() + 6001);

    const std::string program = VELORIN_BINARY;
    struct Case {
        const char* name;
        const Bytes& input;
        bool piped;
        size_t audioBytes;  // the whole frames the output holds
        bool trailerKept;   // the chunks after the audio follow it
    } cases[] = {
        {"shortInput", shortInput, false, 4000, false},      {"midSample", midSample, false, 4000, false},
        {"oddDataChunk", oddData, false, 4000, true},        {"pipeInput", streamed, true, 6000, false},
        {"complete", full, false, whole.audio.size(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("sized.wav", c.input);
        const RunResult r = c.piped ? shell("cat sized.wav | " + program + " -q - sized-out.wav")
                                    : velorin({"-q", "sized.wav", "sized-out.wav"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const Bytes out = readFile("sized-out.wav");
        const WaveLayout w = layoutOf(out);
        EXPECT_TRUE(w.walksToTheEnd);
        EXPECT_EQ(w.riffSize, out.size() - 8);
        EXPECT_EQ(w.dataSize, c.audioBytes);
        EXPECT_EQ(w.dataSize % 4, 0u);
        EXPECT_EQ(w.dataOffset, whole.head.size());
        const Bytes tail(out.begin() + static_cast<long>(w.dataOffset + w.dataSize), out.end());
        EXPECT_EQ(tail, c.trailerKept ? whole.trailer : Bytes{});
        if (c.input == full) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(whole.head.size())), whole.head);
        }
    }

    // Through a pipe the output keeps the stream's sizes.
    writeFile("sized.wav", streamed);
    const RunResult r = shell("cat sized.wav | " + program + " -q - - | cat > piped-out.wav");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Bytes piped = readFile("piped-out.wav");
    ASSERT_EQ(piped.size(), whole.head.size() + 6000);
    EXPECT_EQ(le32(piped, 4), 0xFFFFFFFFu);
    EXPECT_EQ(le32(piped, whole.head.size() - 4), 0xFFFFFFFFu);
}

}  // namespace velorin
