#include "model/ParSet.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/AlignedAlloc.h"
#include "core/TimedLocks.h"
#include "model/Model.h"

namespace velorin {

void* ParSet::operator new(size_t size)
{
    void* p = allocAligned64Zeroed(static_cast<int32_t>(size));
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void ParSet::operator delete(void* p) noexcept
{
    freeAligned(p);
}

ParSet::ParSet(Model* owner) : model(owner)
{
    // idToIndex, byId and the text buffers are zero from operator new.
    for (int v = 0; v < kViews; ++v) {
        showMasks[v] = 0xFFFFFFFFu;
        editMasks[v] = 0xFFFFFFFFu;
    }
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&presetLoadMutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

ParSet::~ParSet()
{
    for (Parameter* parameter : creationOrder) {
        if (parameterArena.owns(parameter))
            parameter->~Parameter();
        else
            delete parameter;
    }
    creationOrder.clear();
    rowPositions.clear();
    attachment.reset();
    std::memset(byId, 0, sizeof byId);
    pthread_mutex_destroy(&presetLoadMutex);
    busy = 0;
}

void ParSet::registerParameter(Parameter* parameter, int creationIndex)
{
    if (parameter == nullptr) return;
    creationOrder.push_back(parameter);
    const unsigned id = static_cast<unsigned>(parameter->id);
    if (id < static_cast<unsigned>(ID_IDCOUNT) && byId[id] == nullptr) {
        byId[id] = parameter;
        idToIndex[id] = creationIndex;
    }
}

Parameter* ParSet::parameterById(int id) const
{
    if (static_cast<unsigned>(id) > static_cast<unsigned>(ID_IDCOUNT - 1)) return nullptr;
    return byId[id];
}

bool ParSet::isOutputtingHdSignal(int mode) const
{
    if (mode == 0) return false;
    const auto shownAndOn = [this](int id) {
        const Parameter* p = parameterById(id);
        return p != nullptr && p->enabled != 0 && p->numericValue() != 0.0;
    };
    if (!shownAndOn(PARAM_FM_Enabled) && !shownAndOn(PARAM_AM_Enabled)) return true;
    const Parameter* outputType = parameterById(PARAM_DSO_WinampOutput);
    return outputType != nullptr && outputType->numericValue() == 6.0 && hdOutputFlag != nullptr &&
           *hdOutputFlag != 0;
}

int ParSet::indexOfId(int id) const
{
    if (parameterById(id) == nullptr) return -1;
    return idToIndex[id];
}

void ParSet::refreshAllViewFlags()
{
    for (Parameter* parameter : creationOrder) parameter->recomputeViewFlags();
}

char* ParSet::nextTextBuffer()
{
    char* buffer = textBuffers[textBufferIndex];
    textBufferIndex = (textBufferIndex + 1) % kTextBufferCount;
    return buffer;
}

char* ParSet::formatString(const char* format, ...)
{
    char* buffer = nextTextBuffer();
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, kViewTextSize, format, arguments);
    va_end(arguments);
    return buffer;
}

char* ParSet::formatIndexed(const char* format, int value)
{
    const char* mark = std::strchr(format, '%');
    if (mark == nullptr || mark[1] != 'd' || std::strchr(mark + 2, '%') != nullptr)
        return formatString(format, value);
    char* buffer = nextTextBuffer();
    char number[16];
    const char* numberEnd = std::to_chars(number, number + sizeof number, value).ptr;
    size_t at = 0;
    const auto put = [&](const char* text, size_t length) {
        const size_t room = static_cast<size_t>(kViewTextSize) - 1 - at;
        const size_t n = length < room ? length : room;
        std::memcpy(buffer + at, text, n);
        at += n;
    };
    put(format, static_cast<size_t>(mark - format));
    put(number, static_cast<size_t>(numberEnd - number));
    put(mark + 2, std::strlen(mark + 2));
    buffer[at] = '\0';
    return buffer;
}

char* ParSet::formatInt(const char* format, int64_t value)
{
    char* buffer = nextTextBuffer();
    std::snprintf(buffer, kViewTextSize, format, value);
    return buffer;
}

char* ParSet::formatFloat(const char* format, double value)
{
    char* buffer = nextTextBuffer();
    std::snprintf(buffer, kViewTextSize, format, value);
    return buffer;
}

bool ParSet::lockPresetLoad()
{
    return lockMutexTimed(&presetLoadMutex, presetLoadLockMs);
}

void ParSet::unlockPresetLoad()
{
    pthread_mutex_unlock(&presetLoadMutex);
}

uint32_t ParSet::viewShowMask(int view) const
{
    return (view >= 0 && view < kViews) ? showMasks[view] : 0u;
}

uint32_t ParSet::viewEditMask(int view) const
{
    return (view >= 0 && view < kViews) ? editMasks[view] : 0u;
}

ModelServices& ParSet::services() const
{
    static ModelServices withoutModel;
    return model != nullptr ? model->services() : withoutModel;
}

bool ParSet::processorBypassed() const
{
    if (model == nullptr || model->processor() == nullptr) return false;
    return services().processorBypassed(*model->processor());
}

void ParSet::markUpdatePending()
{
    if (model != nullptr) model->updatePending = 1;
}

void ParSet::requestUpdateAndSave()
{
    if (model != nullptr) model->requestSave();
}

void ParSet::showDialog(int dialogId, int view, bool shown)
{
    services().showDialog(*this, dialogId, view, shown);
}

char* ParSet::viewText(int view)
{
    return (view >= 0 && view < kViews) ? viewTexts[view] : nullptr;
}

void ParSet::runResetAction(int value, int view)
{
    resetSaveKind(value, ValueCopy::Default, true, true, view);
    services().resetGainHistograms(*this, true);
}

bool ParSet::lockHigherLevelAction()
{
    Processor* processor = model != nullptr ? model->processor() : nullptr;
    if (processor == nullptr) return true;
    return services().lockHigherLevelAction(*processor);
}

void ParSet::unlockHigherLevelAction()
{
    Processor* processor = model != nullptr ? model->processor() : nullptr;
    if (processor != nullptr) services().unlockHigherLevelAction(*processor);
}

void ParSet::updateModel()
{
    if (model != nullptr) model->updateModel();
}

}  // namespace velorin
