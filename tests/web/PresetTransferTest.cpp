// Presets between the browser and the preset folder on the running program:
// downloads byte for byte, a multipart upload that becomes a dated user
// preset (found by the next run), and uploads that must save nothing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/ParameterIds.h"
#include "settings/FactoryPresets.h"
#include "tests/web/WebTestSupport.h"

namespace velorin {
namespace {

using namespace web_test;

const std::string kDownloadHead =
    "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nCache-Control: hmax-age=3600\r\n\r\n";
const std::string kRedirect =
    "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nAccess-Control-Allow-Origin: *\r\n\r\n"
    "<script language=\"JavaScript\">document.location=\"../../../top/\";</script>\n";
const std::string kNotSaved = errorPage(501, "UPLOAD ERROR", "File was not saved");
const std::string kBoundary = "----velorinTestBoundary7MA4YWxkTrZu0gW";

const char* kPresetText =
    "[Preset info]\nAuthor=Test Studio\nName=Uploaded Punch\nDescription=made by the upload test\n\n"
    "[Multiband Compressor 1]\nDensity=2\n";

std::string multipart(const std::string& fileName, const std::string& content,
                      const std::string& type = "application/octet-stream")
{
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
           "\"\r\nContent-Type: " + type + "\r\n\r\n" + content + "\r\n--" + kBoundary + "--\r\n";
}

std::string post(const std::string& target, const std::string& body, long announced = -1)
{
    return "POST " + target + " HTTP/1.0\r\nContent-Type: multipart/form-data; boundary=" + kBoundary +
           "\r\nContent-Length: " +
           std::to_string(announced >= 0 ? announced : static_cast<long>(body.size())) + "\r\n\r\n" + body;
}

std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
    }
    return names;
}

std::string urlEncoded(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char e[4];
            snprintf(e, sizeof e, "%%%02X", c);
            out += e;
        }
    }
    return out;
}

class PresetProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velorin-presets-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home = pattern;
        program.home = home;
        ASSERT_TRUE(program.start({}, "presets")) << program.messages();
        folder = home + "/.velo_rin.presets";
        struct stat info;
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
    }
    void TearDown() override
    {
        program.finish(20000);
        std::system(("rm -rf '" + home + "'").c_str());
    }
    // The user presets: the folder's ".vnx" files.
    std::set<std::string> presetFiles() const
    {
        std::set<std::string> out;
        for (const std::string& n : filesIn(folder)) {
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".vnx") == 0) out.insert(n);
        }
        return out;
    }
    bool temporaryLeft() const
    {
        for (const std::string& n : filesIn(folder)) {
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".up") == 0) return true;
        }
        return false;
    }

    std::string home;
    std::string folder;
    ServingProgram program;
};

TEST_F(PresetProgram, UploadedPresetIsSavedListedAndDownloadedAsStored)
{
    const int port = program.port;
    // A factory preset comes back as its built-in text.
    ASSERT_GT(factoryPresetCount(), 0);
    const std::string factoryName = factoryPreset(0).name;
    const std::string factory = request(port, get("/download-1/preset/" + urlEncoded(factoryName) + ".vnx"));
    EXPECT_EQ(factory, kDownloadHead + std::string(factoryPresetTextOf(0)));

    // A file name with folders is reduced to its last part.
    EXPECT_EQ(request(port, post("/upload-1/preset.vnx", multipart("../../punch.vnx", kPresetText))),
              kRedirect);
    std::set<std::string> files = presetFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string stored = *files.begin();
    EXPECT_EQ(stored.rfind("Test Studio_-_Uploaded Punch_-_", 0), 0u) << stored;
    EXPECT_FALSE(temporaryLeft());
    const std::string text = readText(folder + "/" + stored);
    EXPECT_EQ(text.rfind("[Multiband Compressor 1]\nDensity=2\n", 0), 0u) << text;
    EXPECT_NE(text.find("[Preset info]\nAuthor=Test Studio\nDate="), std::string::npos) << text;
    EXPECT_NE(text.find("\nName=Uploaded Punch\n"), std::string::npos) << text;
    // The user preset downloads as the file holds it.
    EXPECT_EQ(request(port, get("/download-1/preset/" + urlEncoded(stored))), kDownloadHead + text);

    // The presets list names it.
    const std::string listed = request(
        port, get("/json-1/{'" + std::to_string(ID_ENUMACTION_PRESETTRESK) + "':{'enumerate':'1'}}"));
    EXPECT_NE(listed.find("\"" + stored + "\""), std::string::npos) << listed.substr(0, 400);

    // The same upload again is a second preset.
    EXPECT_EQ(request(port, post("/upload-1/preset.vnx", multipart("punch.vnx", kPresetText))), kRedirect);
    EXPECT_EQ(presetFiles().size(), 2u);

    // The next run finds it in its library.
    program.finish(20000);
    ServingProgram next;
    next.home = home;
    ASSERT_TRUE(next.start({}, "presets-next")) << next.messages();
    EXPECT_EQ(request(next.port, get("/download-1/preset/" + urlEncoded(stored))), kDownloadHead + text);
    next.finish(20000);
    // ... and lists it among the presets of "-p".
    const std::string listing = home + "/listing.txt";
    const std::string command = "HOME='" + home + "' '" + VELORIN_BINARY + "' -p all/ > '" + listing +
                                "' 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    const std::string printed = readText(listing);
    EXPECT_NE(printed.find("\n  All/Uploaded Punch\n"), std::string::npos) << printed.substr(0, 2000);
}

// A name of bytes that are not UTF-8, or control characters, is stored with
// those bytes replaced; well-formed UTF-8 stays. A file name that starts
// with "velorin" is no proxy prefix.
TEST_F(PresetProgram, UploadedNamesAreMadeSafeAndDownloadAsStored)
{
    const int port = program.port;
    const std::string text =
        "[Preset info]\nAuthor=velorin crew\nName=N\xC3\xA4ht \xFF\xC3(\x01\x1B\xED\xA0\x80x"
        "\nDescription=d\n\n[Multiband Compressor 1]\nDensity=2\n";
    EXPECT_EQ(request(port, post("/upload-1/preset.vnx", multipart("bad\x01name.vnx", text))), kRedirect);
    const std::set<std::string> files = presetFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string stored = *files.begin();
    EXPECT_EQ(stored.rfind("velorin crew_-_N\xC3\xA4ht __(_____x_-_", 0), 0u) << stored;
    const std::string saved = readText(folder + "/" + stored);
    EXPECT_NE(saved.find("\nName=N\xC3\xA4ht __(_____x\n"), std::string::npos) << saved;
    EXPECT_EQ(request(port, get("/download-1/preset/" + urlEncoded(stored))), kDownloadHead + saved);
}

// Every factory preset downloads as the file of the repository it is built
// from (presets/<Category>/<Name>.vnx), byte for byte.
TEST_F(PresetProgram, EveryFactoryPresetDownloadsAsItsFile)
{
    const char* const categories[] = {"All", "BIMP", "Repair", "Processing", "Broadcasting"};
    const std::string presets = std::string(VELORIN_TEST_DATA) + "/../../presets/";
    ASSERT_EQ(factoryPresetCount(), 105);
    for (int i = 0; i < factoryPresetCount(); ++i) {
        const FactoryPreset& preset = factoryPreset(i);
        SCOPED_TRACE(preset.name);
        ASSERT_GE(preset.category, 0);
        ASSERT_LE(preset.category, 4);
        const std::string file = readText(presets + categories[preset.category] + "/" + preset.name + ".vnx");
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(request(program.port, get("/download-1/preset/" + urlEncoded(preset.name) + ".vnx")),
                  kDownloadHead + file);
    }
}

struct RefusalCase {
    const char* what;
    std::string request;
    std::string reply;
};

TEST_F(PresetProgram, BadUploadsAndDownloadsSaveAndOpenNothing)
{
    const int port = program.port;
    const std::string valid = multipart("punch.vnx", kPresetText);
    const std::string notFound = errorPage(404, "NOT FOUND", "Preset does not exist!");
    const std::string forbidden = errorPage(403, "FORBIDDEN", "No access to this URL!");
    // A preset file outside the folder, one level up, that a ".." would reach.
    const std::string outside = home + "/outside.vnx";
    {
        std::ofstream(outside) << kPresetText;
    }
    const RefusalCase cases[] = {
        {"too large", post("/upload-1/preset.vnx", "", 600000),
         errorPage(501, "INTERNAL SERVER ERROR", "Unexpectedly large amount of data received!")},
        {"no length", "POST /upload-1/preset.vnx HTTP/1.0\r\n\r\n",
         errorPage(501, "INTERNAL SERVER ERROR", "No data received!")},
        {"a length that is no number", "POST /upload-1/preset.vnx HTTP/1.0\r\nContent-Length: x12\r\n\r\n",
         errorPage(501, "INTERNAL SERVER ERROR", "No data received!")},
        {"65 bytes", post("/upload-1/preset.vnx", std::string(65, 'a')),
         errorPage(501, "INTERNAL SERVER ERROR", "Not all data arrived!")},
        {"bad target", post("/upload-1/preset.vnx/more", valid),
         errorPage(404, "NOT FOUND", "Bad formatted request")},
        {"media upload", post("/upload-1/media", valid), kNotSaved},
        {"no boundary line", post("/upload-1/preset.vnx", "\r\n" + valid), kNotSaved},
        {"no application part",
         post("/upload-1/preset.vnx", multipart("punch.vnx", kPresetText, "text/plain")), kNotSaved},
        {"no closing delimiter", post("/upload-1/preset.vnx", valid.substr(0, valid.size() - 8)), kNotSaved},
        {"not a settings text", post("/upload-1/preset.vnx", multipart("x.vnx", std::string(200, 'z'))),
         kRedirect},
        {"download .txt", get("/download-1/preset/readme.txt"), forbidden},
        {"download unknown", get("/download-1/preset/nothing.vnx"), notFound},
        {"download one folder up", get("/download-1/preset/../outside.vnx"), forbidden},
        {"download encoded folder", get("/download-1/preset/%2E%2E%2Foutside.vnx"), forbidden},
        {"download absolute", get("/download-1/preset/" + urlEncoded(outside)), forbidden},
        {"download without slash", get("/download-1/presetoutside.vnx"), forbidden},
    };
    for (const RefusalCase& c : cases) {
        EXPECT_EQ(request(port, c.request), c.reply) << c.what;
        EXPECT_TRUE(presetFiles().empty()) << c.what << " saved a preset";
        EXPECT_FALSE(temporaryLeft()) << c.what;
    }
    const std::string messages = program.messages();
    EXPECT_NE(messages.find("Could not parse preset file\n"), std::string::npos);
}

TEST_F(PresetProgram, CutAndStalledUploadsNeitherSaveNorBlockOtherRequests)
{
    const int port = program.port;
    const std::string body = multipart("punch.vnx", kPresetText + std::string(4000, '\n'));
    // Cut off mid-body: the client closes after half.
    {
        const int fd = connectFrom(port);
        ASSERT_GE(fd, 0);
        const std::string whole = post("/upload-1/preset.vnx", body);
        sendAll(fd, whole.substr(0, whole.size() / 2));
        shutdown(fd, SHUT_WR);
        EXPECT_EQ(readToEnd(fd), errorPage(501, "INTERNAL SERVER ERROR", "Not all data arrived!"));
        close(fd);
    }
    EXPECT_TRUE(presetFiles().empty());
    EXPECT_FALSE(temporaryLeft());

    // Stalled: a client that stops sending holds no lock; "/json" is served.
    const int stalled = connectFrom(port, "127.0.0.1", 20000);
    ASSERT_GE(stalled, 0);
    const std::string whole = post("/upload-1/preset.vnx", body);
    sendAll(stalled, whole.substr(0, whole.size() / 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 3; ++i) {
        const int64_t start = nowMs();
        const std::string reply = request(port, get("/json-1/{'3':{}}"));
        const int64_t took = nowMs() - start;
        EXPECT_NE(reply.find("\"3\": {"), std::string::npos) << reply;
        // A request held behind the stalled upload waits out its whole
        // 5 s deadline; half of it leaves room for a busy machine.
        EXPECT_LT(took, 2500) << "a /json request waited for the stalled upload";
    }
    // The stalled upload ends with the request time-out, saving nothing.
    EXPECT_EQ(readToEnd(stalled), errorPage(501, "INTERNAL SERVER ERROR", "Not all data arrived!"));
    close(stalled);
    EXPECT_TRUE(presetFiles().empty());
    EXPECT_FALSE(temporaryLeft());
}

}  // namespace
}  // namespace velorin
