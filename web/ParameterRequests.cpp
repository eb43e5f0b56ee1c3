// The requests a worker serves under the global model mutex: the common
// frame of "/json" and "/update", the JSON parameter protocol and the
// generated script "/objects.js" with its session creation.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/AssertLog.h"
#include "core/TimedLocks.h"
#include "model/GlobalModelRecord.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/Parameter.h"
#include "model/ParameterIds.h"
#include "model/ParameterKinds.h"
#include "params/JsonText.h"
#include "web/HttpServer.h"
#include "web/ModelLock.h"
#include "web/ServerWorker.h"

namespace velorin {

namespace {

constexpr int kMaxDepth = 7;
constexpr int kPairs = 8;
constexpr int kEntryStartSize = 8192;
// The presets list, which answers "load" and "enumerate".
constexpr int kPresetsListId = ID_ENUMACTION_PRESETTRESK;

bool isServedKind(int kind)
{
    switch (kind) {
    case TYPE_BOOL:
    case TYPE_FLOAT:
    case TYPE_FLOATDB:
    case TYPE_FLOATINVDISP:
    case TYPE_FLOATREV:
    case TYPE_TILT:
    case TYPE_INT:
    case TYPE_LISTMANAGER:
    case TYPE_DEC:
    case TYPE_HEX:
    case TYPE_STRING:
    case TYPE_ENUM:
    case TYPE_BUTTON:
    case TYPE_PRESETS:
    case TYPE_CRVXRECEIVER:
    case TYPE_WAVE:
    case TYPE_DISPLAYONE:
    // Status texts (uptime, counters, GPS and logo status), read only: the
    // panel shows them from the value text.
    case TYPE_DISPLAYTEXT:
    case TYPE_QUANDORKOEKERROR: return true;
    default: return false;
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// "+" becomes a blank, "%" and two characters one byte; in place.
void urlDecode(char* text)
{
    char* out = text;
    for (const char* in = text; *in != 0;) {
        if (*in == '+') {
            *out++ = ' ';
            ++in;
        } else if (*in == '%' && in[1] != 0 && in[2] != 0) {
            *out++ = static_cast<char>((hexValue(in[1]) << 4) | hexValue(in[2]));
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = 0;
}

}  // namespace

int ServerWorker::parseSessionId(char** cursor)
{
    char* start = *cursor;
    char* end = start;
    if (*end == '-' || *end == '+') ++end;
    while (*end >= '0' && *end <= '9') ++end;
    const long id = std::strtol(start, nullptr, 10);
    *cursor = end;
    const int32_t clamped = id < INT32_MIN   ? INT32_MIN
                            : id > INT32_MAX ? INT32_MAX
                                             : static_cast<int32_t>(id);
    return owner_->lookUpSession(clamped);
}

void ServerWorker::handleParameterRequest(char* text, int mode)
{
    char* cursor = text;
    const int view = parseSessionId(&cursor);
    if (view < 0) {
        sendError(
            409, "SESSION ERROR",
            "Session is no longer active. If you are trying to remotely control Quandor Velorin, use (fake) "
            "session ID -1, so /update-1/...");
        return;
    }
    if (view == 0) {
        sendError(409, "SESSION ERROR",
                  "Invalid session ID (gui index cannot be 0). If you are trying to remotely control Quandor "
                  "Velorin, use (fake) session ID -1, so /update-1/...");
        return;
    }
    // The accept thread may have spent the wait before the hand-over.
    const bool paced = paced_;
    paced_ = false;
    if (pseudoWebSocket_ == 0 && !paced && owner_->limits().pacingMs > 0) {
        bool timedOut = false;
        semWaitTimedMs(owner_->pacingSemaphore(view), owner_->limits().pacingMs, &timedOut);
    }
    resetOutput();
    if (*cursor == 0) return;
    char* json = std::strchr(cursor, '/');
    json = json != nullptr ? json + 1 : cursor;

    ModelLock lock(owner_->instance());
    Model* model = lock.model();
    if (model != nullptr && model->parSet() != nullptr) {
        ParSet& parSet = *model->parSet();
        try {
            owner_->hooks().prepareView(*model, view);
            model->mirrorProcessorState();
            model->services().updateVisibility(parSet);
            if (model->updatePending.load() != 0) model->updateModel();
        } catch (const std::exception&) {
            setLastMessage("Preparing ParSet for redraw (Model::updateModel)", true);
        }
        if (mode == 1)
            processWidgetCommands(model, cursor, view, true);
        else
            handleJson(json, view, model);
        if (model->updatePending.load() != 0)
            model->updateModel();
        else
            model->services().updateVisibility(parSet);
    } else if (mode == 1) {
        processWidgetCommands(nullptr, cursor, view, true);
    } else {
        handleJson(json, view, nullptr);
    }
    lock.release();
    flushFinal();
}

// The state of one JSON request's scan and reply: the ids' objects as they
// open and close, the key and value pairs of the one being read, and the
// reply's items so far.
struct ServerWorker::JsonScan {
    struct Pair {
        const char* key;
        const char* value;
    };

    ParSet* parSet = nullptr;
    int view = 0;
    bool firstItem = true;
    int errorCounter = 0;
    int depth = 0;
    bool colon[kMaxDepth + 1] = {};
    int pairIndex[kMaxDepth + 1] = {};
    Pair pairs[kPairs] = {};
    const char* idString = nullptr;

    const char* separator()
    {
        const char* s = firstItem ? "" : ", ";
        firstItem = false;
        return s;
    }
};

void ServerWorker::sendJsonError(JsonScan& scan, const char* code)
{
    const int n = snprintf(text_.get(), kTextSize, "%s\"error %d\": \"%s\"", scan.separator(),
                           scan.errorCounter++, code);
    sendBuffered(text_.get(), static_cast<size_t>(n < kTextSize ? n : kTextSize - 1));
}

void ServerWorker::sendUnknownKey(JsonScan& scan, const char* key)
{
    char* t = text_.get();
    const int n = snprintf(t, kTextSize, "%s\"error %d\": {\"UNKNOWN_KEY_RECEIVED\": \"", scan.separator(),
                           scan.errorCounter++);
    t[n] = 0;
    appendJsonEscaped(t, key, 1024);
    appendBounded(t, "\"}", kTextSize);
    sendBuffered(t, std::strlen(t));
}

void ServerWorker::writeJsonEntry(JsonScan& scan, int id, const char* valueText)
{
    const int view = scan.view;
    char* start = scan.parSet->viewText(view);
    char* fragment = fragment_.get();
    fragment[0] = 0;
    const char* sep = scan.separator();
    Parameter* p = scan.parSet->parameterById(id);
    if (p == nullptr) {
        snprintf(start, kEntryStartSize, "%s\"%d\": \"ERROR_UNKNOWN_ID\"", sep, id);
        appendBounded(fragment, start, kFragmentSize + 1);
    } else if (!isServedKind(p->kind)) {
        snprintf(start, kEntryStartSize, "%s\"%d\": \"ERROR_UNSUPPORTED_PARAMETER_TYPE: %s\"", sep, id,
                 parameterTypeName(p->kind));
        appendBounded(fragment, start, kFragmentSize + 1);
    } else {
        const bool active = p->isActiveInView(view);
        if (active) p->pollSource();
        const bool shown = p->shownInView[view] != 0;
        // A hidden or unavailable parameter takes no value from a client.
        if (shown && p->available != 0 && valueText != nullptr) p->setFromClientText(view, valueText);
        if (!shown) {
            snprintf(start, kEntryStartSize, "%s\"%d\": \"parameter not visible\"", sep, id);
            appendBounded(fragment, start, kFragmentSize + 1);
        } else {
            snprintf(start, kEntryStartSize, "%s\"%d\": { \"enabled\": \"%d\", \"active\": \"%d\"", sep, id,
                     p->enabled, p->isActiveInView(view) ? 1 : 0);
            appendBounded(fragment, start, kFragmentSize + 1);
            JsonReply reply{fragment, kFragmentSize + 1, view};
            p->writeJson(reply);
            const char* caption = p->caption();
            if (caption != nullptr && caption[0] != 0) {
                appendBounded(fragment, ", \"text\": \"", kFragmentSize + 1);
                appendJsonEscaped(fragment, caption, kFragmentSize + 1);
                appendBounded(fragment, "\"", kFragmentSize + 1);
            }
            appendBounded(fragment, "}", kFragmentSize + 1);
        }
    }
    sendBuffered(fragment, std::strlen(fragment));
}

// True to go on scanning at *at, false when the request has ended.
bool ServerWorker::processJsonId(JsonScan& scan, char** at)
{
    if (scan.idString == nullptr) {
        sendJsonError(scan, "ERROR_NO_ID_SENT");
        sendJsonError(scan, "ERROR_NOT_ALL_BRACKETS_MATCHED");
        return false;
    }
    const long parsed = std::strtol(scan.idString, nullptr, 10);
    const int id = parsed < INT32_MIN ? INT32_MIN : parsed > INT32_MAX ? INT32_MAX : static_cast<int>(parsed);
    const char* valueText = nullptr;
    bool unknown = false;
    for (const JsonScan::Pair& pair : scan.pairs) {
        if (pair.key == nullptr) break;
        if (std::strcmp(pair.key, "forced") == 0) {
        } else if (std::strcmp(pair.key, "new_value") == 0 ||
                   (id == kPresetsListId && std::strcmp(pair.key, "load") == 0)) {
            valueText = pair.value;
        } else if (id == kPresetsListId && std::strcmp(pair.key, "enumerate") == 0) {
            valueText = "enumerate";
        } else {
            sendUnknownKey(scan, pair.key);
            unknown = true;
        }
    }
    if (scan.parSet != nullptr) writeJsonEntry(scan, id, valueText);
    if (unknown || **at == 0) {
        sendJsonError(scan, "ERROR_NOT_ALL_BRACKETS_MATCHED");
        return false;
    }
    return true;
}

void ServerWorker::handleJson(char* text, int view, Model* model)
{
    urlDecode(text);
    if (webSocket_ == 0 && pseudoWebSocket_ == 0) {
        static const char kHead[] =
            "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n\r\n";
        sendBuffered(kHead, sizeof kHead - 1);
    }
    JsonScan scan;
    scan.parSet = model != nullptr ? model->parSet() : nullptr;
    scan.view = view;
    if (scan.parSet != nullptr)
        sendBuffered("{ ", 2);
    else
        sendBuffered("\"DATA NOT AVAILABLE\"", 20);
    auto error = [&](const char* code) { sendJsonError(scan, code); };
    int& depth = scan.depth;
    bool* colon = scan.colon;

    char* c = text;
    for (;;) {
        const char ch = *c;
        if (ch == 0) {
            if (depth != 0) error("ERROR_NOT_ALL_BRACKETS_MATCHED");
            break;
        }
        if (ch == '{') {
            if (depth + 1 > kMaxDepth) {
                error("ERROR_TOO_MANY_OPENING_BRACKETS");
                error("ERROR_NOT_ALL_BRACKETS_MATCHED");
                break;
            }
            ++depth;
            colon[depth] = false;
            scan.pairIndex[depth] = 0;
            if (depth == 2) std::memset(scan.pairs, 0, sizeof scan.pairs);
            ++c;
        } else if (ch == '}') {
            if (depth - 1 < 0) {
                error("ERROR_TOO_MANY_CLOSING_BRACKETS");
                break;
            }
            --depth;
            ++c;
            if (depth == 1 && !processJsonId(scan, &c)) break;
        } else if (ch == ',') {
            if (colon[depth]) {
                colon[depth] = false;
                if (scan.pairIndex[depth] < kPairs - 1) ++scan.pairIndex[depth];
                ++c;
            } else {
                error("ERROR_COMMA_FOUND_BEFORE_VALUE_FOR_KEY");
                if (depth > 0) error("ERROR_NOT_ALL_BRACKETS_MATCHED");
                break;
            }
        } else if (ch == ':') {
            if (colon[depth]) {
                error("ERROR_SEMICOLON_FOUND_WITHOUT_KEY");
                if (depth > 0) error("ERROR_NOT_ALL_BRACKETS_MATCHED");
                break;
            }
            colon[depth] = true;
            ++c;
        } else if (ch == '"' || ch == '\'') {
            char* close = std::strchr(c + 1, ch);
            if (close == nullptr) {
                error("ERROR_REACHED_END_WITHOUT_CLOSING_QUITE");
                if (depth > 0) error("ERROR_NOT_ALL_BRACKETS_MATCHED");
                break;
            }
            *close = 0;
            const char* string = c + 1;
            if (depth == 1) {
                scan.idString = string;
            } else if (depth == 2) {
                JsonScan::Pair& pair = scan.pairs[scan.pairIndex[2]];
                if (!colon[2])
                    pair.key = string;
                else
                    pair.value = string;
            }
            c = close + 1;
        } else {
            ++c;
        }
    }
    if (scan.parSet != nullptr) sendBuffered(" }", 2);
}

void ServerWorker::writeObjectsJs(char* text)
{
    if (owner_->stopping()) {
        sendError(404, "NOT FOUND", "Server is stopping");
        return;
    }
    int32_t id = 0;
    if (text[0] == '?') {
        const long parsed = std::strtol(text + 1, nullptr, 10);
        if (parsed == -1) {
            sendError(409, "SERVER ERROR", "Invalid session ID");
            return;
        }
        id = parsed < INT32_MIN ? INT32_MIN : parsed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(parsed);
    }
    ModelLock lock(owner_->instance());
    Model* model = lock.model();
    if (model == nullptr || model->parSet() == nullptr) {
        sendError(503, "SERVICE UNAVAILABLE", "DATA NOT AVAILABLE");
        return;
    }
    bool invalid = false;
    owner_->lookUpOrCreateSession(&id, &invalid);
    if (invalid) {
        sendError(409, "SERVER ERROR", "Invalid session ID");
        return;
    }
    ParSet& parSet = *model->parSet();
    char* t = text_.get();
    sendText("HTTP/1.0 200 OK\r\nContent-Type: application/javascript; charset=UTF-8\r\n"
             "Cache-Control: hmax-age=3600\r\n\r\n");
    sendText("let WEBSOCKETS_SUPPORTED = true;\n");
    sendText("const APPLICATION_NAME = \"Quandor Velorin\";\n");
    sendText("const MULTI_INSTANCE = false;\n");
    const Parameter* instances = parSet.parameterById(PARAM_INSTANCES_LISTMANAGER);
    snprintf(t, kTextSize, "const START_IN_OVERVIEW = %s;\n",
             instances != nullptr && instances->numericValue() > 1.0 ? "true" : "false");
    sendText(t);
    sendText("const STRUCTURE_FILE = \"SA.json\";\n");
    snprintf(t, kTextSize, "const GUI_INDEX = \"%d\";\n", id);
    sendText(t);
    snprintf(
        t, kTextSize,
        "const WIDGETTYPE = {ASIOBUFFERINFO: %d, AZIMUTH: %d, BANDPASSMINI: %d, BOOL_CHECK: %d, BOOL_STATUS: "
        "%d, "
        "BOOL_SWITCH: %d, BS412: %d, BUTTON: %d, DCWAVE: %d, DEC: %d, DISPLAYDBS: %d, DISPLAYONE: %d, "
        "DISPLAYTWO: %d, ENUM: %d, PRESETS: %d, FMHISS: %d, GONIO: %d, HEADER: %d, HEX: %d, LINK: %d, "
        "LISTMANAGER: %d, MBBANDS: %d, CRVXRECEIVER: %d, MPX: %d, PEQ: %d, PHASEROTATOR: %d, PRECLIP: %d, "
        "QUESTION: %d, RDS: %d, RESAMPLE: %d, RF: %d, SLIDER: %d, SPECTRUM: %d, STRING: %d, "
        "QUANDORKOEKERROR: %d, WARNING: %d, WARNINGMINI: %d, WAVE: %d, UNKNOWN: %d, SUBLEVEL: %d};\n",
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
        28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39);
    sendText(t);
    snprintf(t, kTextSize,
             "const SCALETYPE = {None: %d,   Decibel: %d,   Percent: %d,   Hertz: %d,   Integer: %d};\n", 0,
             1, 2, 3, 4);
    sendText(t);
    size_t length = static_cast<size_t>(snprintf(t, kTextSize, "const POPUP_IDS = ["));
    bool any = false;
    auto addDialog = [&](const Parameter* dialog) {
        if (length + 16 >= static_cast<size_t>(kTextSize)) return;
        length += static_cast<size_t>(snprintf(t + length, kTextSize - length, "%d,", dialog->id));
        any = true;
    };
    for (const Parameter* d : model->dialogList) {
        if (d != nullptr && (d->kind == TYPE_WARNING || d->kind == TYPE_QUESTION)) addDialog(d);
    }
    for (const Parameter* d : model->miniWarningList) {
        if (d != nullptr) addDialog(d);
    }
    if (any) --length;
    snprintf(t + length, kTextSize - length, "];\n");
    sendText(t);
    sendText("const PDISPLAYONE_CPU_COLOR_ORANGE_THRESHOLD = 0.500000;\n"
             "const PDISPLAYONE_CPU_COLOR_RED_THRESHOLD = 0.800000;\n");
    sendText("let WIDGETS = {};\n");
    sendText("let T = {};\n");
    if (owner_->stopping()) return;
    struct SizeLine {
        const char* name;
        int value;
    };
    static constexpr SizeLine kSizes[] = {
        {"MAX_SIZE_X_WAVE =        ", 8192}, {"MAX_SIZE_Y_WAVE =        ", 4096},
        {"MAX_SIZE_X_CRVXRECEIVER =", 8192}, {"MAX_SIZE_Y_CRVXRECEIVER =", 4096},
        {"MAX_SIZE_X_MBBANDS =     ", 8192}, {"MAX_SIZE_Y_MBBANDS =     ", 4096},
        {"MAX_SIZE_X_PEQ =         ", 8192}, {"MAX_SIZE_Y_PEQ =         ", 4096},
        {"MAX_SIZE_X_RF =          ", 8192}, {"MAX_SIZE_Y_RF =          ", 4096},
        {"MAX_SIZE_X_SPECTRUM =    ", 1024}, {"MAX_SIZE_Y_SPECTRUM =    ", 512},
        {"MAX_SIZE_X_MPX =         ", 8192}, {"MAX_SIZE_Y_MPX =         ", 4096},
        {"MAX_SIZE_X_AZIMUTH =     ", 256},  {"MAX_SIZE_Y_AZIMUTH =     ", 512},
        {"MAX_KOEK_ERRORS =        ", 64},   {"ID_IDCOUNT =             ", ID_IDCOUNT},
    };
    constexpr size_t kLimit = 65535;
    length = 0;
    for (const SizeLine& line : kSizes)
        length += static_cast<size_t>(snprintf(t + length, 45, "const %s %d;\n", line.name, line.value));
    for (const Parameter* p : parSet.creationOrder) {
        if (p == nullptr || p->id < 0) continue;
        length += static_cast<size_t>(
            snprintf(t + length, kLimit - length, "T[%d]=%d;", p->id, p->guiClass()));
        if (length > 32768) {
            sendRaw(t, length);
            length = 0;
        }
    }
    sendRaw(t, length);
    sendText("\n");
}

}  // namespace velorin
