#include "app/UsageText.h"

namespace velorin {

const char* const kVersionText = "1.0";

namespace {

// The lines of the long usage text; "%s" in the second line is the
// invocation name.
const char* const kLongUsageLines[] = {
    "Usage:\n",
    "  %s [-h|--help] [-q|--quiet] [-v|--verbose] [-V|--VERBOSE]\n",
    "      <infile> <outfile> [-s|--vnx <vnxfile>] [-p|--preset <category>/<name>\n",
    "      [-x|--export <vnxfile>] [-X|--EXPORT <vnxfile>]\n",
    "\n",
    "  -h or --help:            Displays this help text.\n",
    "  -q or --quiet or --silent: No output displayed unless an error occurs.\n",
    "  -v or --verbose:         Summary of processing parameters is displayed.\n",
    "  -V or --VERBOSE:         Full list of processing parameters is displayed.\n",
    "  <infile> must be a 16, 24 or 32 bit uncompressed stereo .WAV or PCM file (-b).\n",
    "  <outfile> will get the same format as infile.\n",
    "  <infile> and <outfile> can be - for piped input/output.\n",
    "  <infile> and <outfile> must be smaller than 2GB.Use pipes for larger files:\n",
    "    velo_rin - - <input_file.wav >output_file.wav\n",
    "  -s or --vnx <vnxfile>: If this is specified, the data from <vnxfile> is\n",
    "    read, otherwise default settings are used.\n",
    "  -b or --bitspersample <bits>: Set sample format to 16, 24, 32i, 32f (def: 16).\n",
    "  -r or --samplerate <srate>: Override default sample rate (44100).\n",
    "  -1 or --r128: Perform R128 normalization. Needs multiple passes and writes\n",
    "    intermediate data to a temporary file.\n",
    "  --r128-target <-db>: Target R128 normalization level in LUFS (default: 23)\n",
    "  --r128-true-peak <-db>: Target R128 True Peak level (default: 1 dB)\n",
    "  --r128-precision <db>: Target R128 level precision (default: 0.1 dB)\n",
    "  -x or --export <vnxfile>: Write an VNX file with the current settings.\n",
    "  -X or --EXPORT <vnxfile>: Write an VNX file including config settings.\n",
    "  -p or --preset <category>/<name>: If this is specified, the specified preset\n",
    "    is loaded. <category> and <name> may be abbreviated, as long as the name is\n",
    "    unambiguous. Use -p without category or preset name (or /) for a list of\n",
    "    categories, and -p <category> for a list of presets within that category.\n",
    "    If a preset name is ambiguous, use the full name.\n",
    "  -l or --lowlatency <samples>: Limits I/O latency to this value. Without this\n",
    "    option, the latency is largely left to the operating system. Using this\n",
    "    setting may reduce the efficiency a bit. Valid range: 32-32768.\n",
    "  -w or --web \"<port>\": Enables web interface on port port.\n",
    "  -W or --whitelist \"<list>\": Addresses allowed to use the web interface,\n",
    "    comma or blank separated (e.g. \"192.168.100.127 172.22.16.0/24\").\n",
    "    127.0.0.1 is always allowed.\n",
    "  --mpx <wavfile>: Also writes the FM multiplex (composite) signal to <wavfile>:\n",
    "    mono 32-bit float at the composite rate, 1.0 = 75 kHz deviation. Needs\n",
    "    the FM output on and an input rate of 30-60, 63-120 or 126 kHz and up.\n",
    "    A pipe or FIFO gets the streaming form (sizes 0xFFFFFFFF).\n",
    "\n",
    "Options can be used in random order.\n",
    "\n",
    "Examples:\n",
    "  Normal usage:\n",
    "    velo_rin infile.wav outfile.wav -s settings.vnx\n",
    "  Piping, here using LAME to decode from and encode to MP3 format:\n",
    "    lame --decode in.mp3 - | velo_rin - - -s settings.vnx | lame - out.mp3\n",
    "  Another example which encodes to flac:\n",
    "    lame --decode in.mp3 - | velo_rin - - -s settings.vnx | flac\n",
    "                                                           - --output-name=out.flac\n",
    "  Piping, here using LAME to decode an MP3 file, Quandor Velorin to process\n",
    "  it and SOX aplay to play it.\n",
    "    lame --decode in.mp3 - | velo_rin - - -s settings.vnx | aplay\n",
    "  or (no output unless an error occurs, using default processing):\n",
    "    lame --silent --decode in.mp3 - | velo_rin --quiet - - | aplay --quiet\n",
    "\n",
};

// Index of the one line that takes the invocation name.
constexpr int kLongUsageNameLine = 1;

}  // namespace

const char* bannerText()
{
    static char text[128];
    if (text[0] == 0)
        snprintf(text, sizeof text,
                 "Quandor Velorin %s - broadcast audio processor for 64-bit Linux, by Quandor", kVersionText);
    return text;
}

void printBanner(FILE* out)
{
    fprintf(out, "%s\n", bannerText());
}

void printBannerAndEmptyLine(FILE* out)
{
    printBanner(out);
    fputc('\n', out);
}

void printLongUsage(const char* programName, FILE* out)
{
    int index = 0;
    for (const char* line : kLongUsageLines) {
        if (index++ == kLongUsageNameLine)
            fprintf(out, line, programName);
        else
            fputs(line, out);
    }
}

void printShortUsage(const char* programName, FILE* out)
{
    fputs("Usage:\n", out);
    fprintf(out, "  %s [-h|--help] [-q|--quiet] [-v|--verbose] [-V|--VERBOSE]\n", programName);
    fputs("      <infile> <outfile> [-s|--vnx <vnxfile>]\n", out);
    fputs("  - infile must be a 16 bit uncompressed stereo .WAV or PCM file\n", out);
    fputs("    (24 or 32 bit are supported via -b/--bitspersample)\n", out);
    fputs("  - outfile will get the same format as infile\n", out);
    fprintf(out, "Use %s -h or %s --help for detailed information.\n", programName, programName);
}

}  // namespace velorin
