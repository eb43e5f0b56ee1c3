// The binary widget stream of "/update": each command names a widget, the
// reply carries one record of 16-bit words per widget that has something new
// for the caller's view. The framing of a record is written here once; what a
// record holds comes from the parameter's own stream writers.
#include <cstdio>
#include <cstring>

#include "core/AssertLog.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/Parameter.h"
#include "model/ParameterIds.h"
#include "model/ParameterKinds.h"
#include "pages/HelpTexts.h"
#include "params/GuiStream.h"
#include "params/PDialog.h"
#include "params/ValueScale.h"
#include "web/HttpServer.h"
#include "web/ServerWorker.h"

namespace velorin {

namespace {

constexpr uint16_t kEndWord = 9999;
constexpr int kRecordHead = 5;
constexpr size_t kCaptionLimit = 192;
constexpr int kMaxCanvases = 4;

enum RecordFlag : uint16_t {
    kUsable = 1,
    kEnabled = 2,
    kEditable = 4,
    kFull = 8,
    kHelp = 16,
    kCaptionFollows = 32,
};

void reportBadCharacter(const char* rest)
{
    fprintf(stderr, "Bad character in string - %s\n", rest);
    fflush(stderr);
}

}  // namespace

void ServerWorker::sendStreamFrame(bool final)
{
    uint8_t* data = output_.get() + kHeaderRoom;
    sendWebSocketFrame(data, streamWords_ * 2, final, 0);
    streamWords_ = 0;
}

void ServerWorker::processWidgetCommands(Model* model, char* text, int view, bool firstSegment)
{
    if (firstSegment && webSocket_ == 0 && pseudoWebSocket_ == 0)
        sendText("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nAccess-Control-Allow-Origin: "
                 "*\r\n\r\n");
    char* c = std::strchr(text, '/');
    c = c != nullptr ? c + 1 : text + std::strlen(text);
    int32_t* args = arguments_.get();
    std::memset(args, 0, sizeof(int32_t) * kArguments);
    streamWords_ = 0;
    int i = 0;
    bool hex = true;
    bool negative = false;
    // Unsigned arithmetic: digits beyond 32 bits wrap instead of overflowing.
    auto addDigit = [&](uint32_t d) {
        const uint32_t base = hex ? 16u : 10u;
        const uint32_t v = static_cast<uint32_t>(args[i]) * base;
        args[i] = static_cast<int32_t>(negative ? v - d : v + d);
    };
    for (; *c != 0; ++c) {
        const char ch = *c;
        if (ch == '-') {
            negative = true;
        } else if (ch >= '0' && ch <= '9') {
            addDigit(static_cast<uint32_t>(ch - '0'));
        } else if (hex && ch >= 'A' && ch <= 'F') {
            addDigit(static_cast<uint32_t>(ch - 'A' + 10));
        } else if (ch == ',') {
            if (i < kArguments - 1) {
                ++i;
                args[i] = 0;
                hex = false;
                negative = false;
            } else {
                reportBadCharacter(c);
            }
        } else if (ch == '/') {
            executeWidgetCommand(model, i, view);
            args[0] = 0;
            i = 0;
            hex = true;
            negative = false;
        } else {
            reportBadCharacter(c);
        }
    }
    sendStreamFrame(true);
}

void ServerWorker::executeWidgetCommand(Model* model, int lastArgument, int view)
{
    if (model == nullptr || model->parSet() == nullptr) {
        fputs("Request without model ignored\n", stderr);
        return;
    }
    ParSet& parSet = *model->parSet();
    const int32_t word = arguments_[0];
    const int id = word & 0xFFFF;
    Parameter* p = parSet.parameterById(id);
    if (p == nullptr) {
        char message[160];
        snprintf(message, sizeof message, "HttpServer: Got unknown widget ID %d (%s)", id,
                 id > ID_IDCOUNT ? "Unknown ID" : parameterIdName(id));
        setLastMessage(message, false);
        return;
    }
    const bool full = (word & 0x10000) != 0 || view == HttpServer::kFakeSessionView;
    const bool help = (word & 0x20000) != 0;
    int views = word >> 18;
    if (views < 0) views = 0;
    // Three argument words per canvas after the command word.
    if (views > (kArguments - 1) / 3) views = (kArguments - 1) / 3;

    if (help) {
        if (auto* box = dynamic_cast<PWarning*>(parSet.parameterById(PWarning::kHelpBoxId))) {
            box->setTitle(p->caption());
            box->setText(helpText(id));
            box->setShown(view, true);
        }
    }

    // The argument words: the command word's low half, then the arguments;
    // the canvas reader may look past the last argument, where it finds 0.
    const int wordCount = lastArgument + 1;
    const int readable = views * 3 + 1 > wordCount ? views * 3 + 1 : wordCount;
    uint16_t* words = argumentWords_.get();
    for (int k = 0; k < readable; ++k) words[k] = k < wordCount ? static_cast<uint16_t>(arguments_[k]) : 0;

    CanvasSet canvases(views);
    ClientInputResult input;
    input.canvases = views > 0 ? &canvases : nullptr;
    // A widget the caller cannot see takes no input from it.
    if (p->shownInView[view] != 0 && p->available != 0) p->handleClientInput(words, wordCount, view, &input);

    bool changed = false;
    bool captionFollows = false;
    bool fullRecord = full;
    const bool usable = p->shownInView[view] != 0 && p->isActiveInView(view);
    if (usable) {
        p->pollSourceForView(view);
        captionFollows = p->captionChanged[view] != 0;
        changed = p->valueChanged[view] != 0 || p->hasListChange(view);
        const int stored = views < kMaxCanvases ? views : kMaxCanvases;
        for (int k = 0; k < stored && !changed; ++k) changed = canvases.canvases[k].flag != 0;
        if (full) changed = captionFollows = true;
    } else if ((p->kind == TYPE_SUBLEVEL || p->kind == TYPE_HR) && full) {
        // A page or heading shows its caption while greyed or hidden too: a
        // full record carries it (so the client learns translated captions).
        changed = captionFollows = true;
    } else {
        captionFollows = false;
        fullRecord = false;
    }
    const bool redraw = p->takeRedraw(view) != 0;
    const bool stateChange = p->takeStateChange(view) != 0;
    const bool editableChange = p->takeEditabilityChange(view);
    if (p->kind == TYPE_SUBLEVEL && redraw) changed = true;
    if (!(changed || captionFollows || fullRecord || editableChange || redraw || stateChange || help)) return;

    auto* base = reinterpret_cast<uint16_t*>(output_.get() + kHeaderRoom);
    const size_t roomWords = (kOutputSize - kHeaderRoom) / 2;
    const size_t start = streamWords_;
    GuiStream stream;
    stream.words = base;
    stream.capacity = roomWords - 1;  // the end word always fits
    stream.index = start + kRecordHead;
    stream.view = view;
    stream.fullRefresh = fullRecord ? 1 : 0;
    stream.canvases = views > 0 ? &canvases : nullptr;
    stream.graphs = owner_->graphWorkspace();
    if (fullRecord) {
        stream.writeWord(hasHelp(id) ? 1 : 0);
        p->writeGuiStatic(stream);
    }
    if (captionFollows) {
        stream.writeText(p->caption(), kCaptionLimit);
        p->captionChanged[view] = 0;
    }
    if (changed) p->writeGuiUpdate(stream);
    if (stream.index > stream.capacity) {
        // A record that does not fit the reply is left out whole.
        fprintf(stderr, "Widget %d: its record of %zu words does not fit the reply\n", id,
                stream.index - start);
        return;
    }
    uint16_t flags = 0;
    if (usable) flags |= kUsable;
    if (p->enabled != 0 && !(p->followsBypass != 0 && p->bypassState != 0)) flags |= kEnabled;
    if (p->isEditableInView(view)) flags |= kEditable;
    if (fullRecord) flags |= kFull;
    if (help) flags |= kHelp;
    if (captionFollows) flags |= kCaptionFollows;
    const size_t payload = stream.index - start - kRecordHead;
    base[start] = static_cast<uint16_t>(p->guiClass());
    base[start + 1] = static_cast<uint16_t>(payload & 0xFFFF);
    base[start + 2] = static_cast<uint16_t>(payload >> 16);
    base[start + 3] = static_cast<uint16_t>(id);
    base[start + 4] = flags;
    base[stream.index] = kEndWord;
    streamWords_ = stream.index + 1;
    if (streamWords_ > kStreamFlushWords) sendStreamFrame(false);
}

}  // namespace velorin
