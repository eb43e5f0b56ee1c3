#include "codec/EncoderReset.h"

#include <algorithm>
#include <cstring>

#include "codec/CodecReports.h"

namespace velorin {

namespace {

template <typename T>
void alignScales(Encoder<T>& encoder, CodecReports* reports)
{
    QuantizerState<T>* states = encoder.state.template quantizerStates<T>();
    const T s0 = states[0].scale, s1 = states[1].scale;
    if (s0 == s1) return;
    const T aligned = alignedScale(s0, s1);
    checkQualityScaleFactors(reports, static_cast<double>(s0), static_cast<double>(s1),
                             static_cast<double>(aligned));
    for (int p = 0; p < 3; ++p) states[p].scale = aligned;
}

template <typename T>
void serialiseChannels(Encoder<T>& encoder, ResetPacketFields& fields)
{
    for (int c = 0; c < 2; ++c) {
        std::memset(fields.state[c], 0, sizeof fields.state[c]);
        encoder.predictor[c].snapshotHistory(encoder.state.template channelHistories<T>()[c],
                                             fields.state[c]);
        encoder.quantizer[c]->snapshotState(encoder.state.template quantizerStates<T>()[c], fields.scale[c]);
    }
    encoder.thirdPlanePredictor.clearHistory(encoder.state.template thirdHistory<T>());
}

}  // namespace

uint32_t encoderRate(bool singlePrecision, uint32_t bitRate, bool compact)
{
    if (!singlePrecision) return std::clamp<uint32_t>(bitRate, 320, 576);
    return std::clamp<uint32_t>(bitRate, compact ? 160 : 320, 1000);
}

int resetEncoder(Encoder<double>& encoder, const EncoderResetSettings& settings, ResetPacketFields& fields,
                 CodecReports* reports)
{
    if (reports) reports->log(CodecLogLevel::Trace, "Encoder state reset");
    alignScales(encoder, reports);
    serialiseChannels(encoder, fields);
    encoder.state.formatVersion = settings.version;
    encoder.state.mono = false;
    const uint32_t rate = encoderRate(false, settings.bitRate, false);
    encoder.state.bitRate = rate;
    for (int c = 0; c < 2; ++c)
        encoder.quantizer[c]->selectTable(rate, encoder.state.doubleQuantizerStates[c]);
    fields.compact = false;
    fields.variableBitRate = false;
    return encoder.quantizer[0]->tableBits(encoder.state.doubleQuantizerStates[0]);
}

int resetEncoder(Encoder<float>& encoder, const EncoderResetSettings& settings, ResetPacketFields& fields,
                 CodecReports* reports)
{
    if (reports) reports->log(CodecLogLevel::Trace, "Encoder state reset");
    const bool compact = settings.compact;
    const bool vbr = compact && settings.variableBitRate;
    const int32_t noise = compact ? settings.noiseThreshold : 1;
    alignScales(encoder, reports);
    serialiseChannels(encoder, fields);  // the 12-byte states leave their last four bytes 0
    encoder.state.formatVersion = settings.version;
    encoder.state.mono = settings.mono;
    const uint32_t rate = encoderRate(true, settings.bitRate, compact);
    encoder.state.bitRate = rate;
    for (int c = 0; c < 2; ++c)
        encoder.quantizer[c]->configure(rate, vbr, noise, encoder.state.floatQuantizerStates[c]);
    fields.compact = compact;
    fields.variableBitRate = vbr;
    fields.noiseThreshold = noise;
    return encoder.quantizer[0]->tableBits(encoder.state.floatQuantizerStates[0]);
}

}  // namespace velorin
