"""The tables of the settings sweep (scripts/settings_sweep.py): the sections and
keys whose effect lies outside the program output, the stages each section
needs switched on, the variants and conditions a key that leaves the output
unchanged is tried again in, and the combinations with a known crash."""
import re


# Sections of program configuration: no effect on the audio.
CONFIG_SECTIONS = {
    'Velorin Configuration': 'configuration: program, display and CPU settings',
    'Velorin Dynamic Settings': 'configuration: settings polling and the scheduler',
    'Preset info': 'display: the preset sources shown on the pages',
    'Skin and sizes': 'display: window and skin sizes',
    'Quandor Corvex': 'codec: the MPX-over-IP output and its destinations',
    'HD': ('configuration: the HD stream\'s de-emphasis, copied into the Processor\'s HD output de-emphasis '
           'switch and time; no output of the program reads them (it writes no HD stream)'),
}

# Keys whose effect lies in the composite (MPX) output or the RDS data,
# which the program output file never carries, and keys of a configuration
# section with a reason of their own (taken before the section's).
ELSEWHERE_PATTERNS = [
    ('Velorin Configuration', re.compile(r'^(Affinity (Processing main|Processing secondary|Input|Recombine|'
                                         r'Server)( - list)?( [2-7])?|No affinities)$'),
     'placement: the CPUs the threads run on, never the output bytes (ThreadPlacementProgram)'),
    ('Velorin Configuration', re.compile(r'^Affinity GUI( - list)?$'),
     'placement of the GUI thread: the program runs none (its web threads follow the server entry), so the entry '
     'places no thread (ThreadPlacementProgram.TheGuiEntryPlacesNoThread)'),
    ('FM Transmitter', re.compile(r'^(RDS|AF |EON|EWS|UECP|Enable (EON|Group|UECP)|Extended group|PI|PS|PTY|TA|TP|'
                                  r'Group|Pilot|Stereo encoder|Polar|MPX|Subcarrier|DI |MS |Radio)'),
     'RDS and composite output: the program output file carries no multiplex'),
    ('FM Transmitter', re.compile(r'^Filter EON PSN$'),
     'RDS data: with it on, the EON entries no enabled item points to stay off air '
     '(RdsProgram.EonPsnFilterHoldsBackEntriesNoEnabledItemPointsTo)'),
    ('FM Transmitter', re.compile(r'^(Transmit (ECC|Language code|EWS|PIN)|ECC value|Language code value)$'),
     'RDS data: the slow-labelling codes (ECC, language, EWS) and the programme item number go out in group 1A of '
     'the --mpx multiplex while the RDS encoder is on: each value as set while its switch is on, none while it is '
     'off (RdsProgram.SlowLabellingPinOtherNetworksAndLogoAreOnAir, '
     'RdsProgram.SlowLabellingSwitchesDecideWhatGoesOnAirAndEonItemsPastTheCountStay)'),
    ('BS412', re.compile(r'^Composite clipper - Single sideband type$'),
     'composite output: with the single side band on, "Optimal" gives another multiplex '
     '(RdsProgram.SingleSidebandSwitchLeavesOneSidebandOnAir)'),
    ('BS412', re.compile(r'^Compposite clipping - Extra loudness$'),
     'composite output: the extra drive into the composite clipper, which clips the multiplex at a high output '
     'rate (CompositeFmPathProgram.TheExtraDriveMakesTheCompositeDenser)'),
    ('BS412', re.compile(r'^Composite clipping - Use oversampling during pre-clipping$'),
     'composite output: with the L-R asymmetry and the demodulated-peak clipping on, the oversampled '
     'pre-clipping changes the --mpx multiplex behind "Processing/FM Pop 50us" and "Broadcasting/FM '
     'Composite Clipping 50us", driven so that the composite clipper clips (scripts/composite_rows.py: its '
     'decoded channels move 2.4 dB below their peak); with either of the two off it keeps the multiplex\'s '
     'bytes, and the program output file carries no multiplex'),
    ('BS412', re.compile(r'^Composite clipping - Allow L-R asymmetry( - (Extra steps|Maximum level))?$'),
     'composite output: the composite clipper keeps a quadrature signal on the stereo subcarrier\'s cos 2phi axis '
     'of the --mpx multiplex, which the program output file does not carry: behind "Processing/FM Pop 50us" and '
     '"Broadcasting/FM Composite Clipping 50us", driven so that the composite clipper clips, the switch puts it '
     'there, the maximum level bounds it and the extra steps refine it '
     '(CompositeAsymmetryProgram.QuadratureTakesPartOfTheClipping)'),
    ('BS412', re.compile(r'^Composite clipping - Single Side Band mode$'),
     'composite output: the stereo encoder sends one sideband of the stereo subcarrier '
     '(RdsProgram.SingleSidebandSwitchLeavesOneSidebandOnAir)'),
]

# Stage switches a key needs beyond its own section's (section, key prefix,
# lines of other sections).
EXTRA_STAGES = [
    ('Bass Exciter', '', '[Common]\nExtra loudness - Enabled=1\n'),
    ('PNR', '', '[PNR]\nContinuous learning=1\n'),
    ('PNR', 'After declipper', '[Declipper]\nEnabled=1\n'),
    ('Bass Exciter', 'Reduce on speech', '[Speech Detection]\nEnabled=1\n'),
    ('Natural Dynamics 2', 'Reduce on speech', '[Speech Detection]\nEnabled=1\n'),
    ('Lossy compression output optimization', 'Optimize clipper', '[Common]\nExtra loudness - Enabled=1\n'),
    ('Post Agc Compressor', '', '[Pre Compressor]\nEnabled=1\nAGC Type=AGC 1\n'),
    ('Pre Compressor', 'Reduction on speech', '[Speech Detection]\nEnabled=1\n'),
    ('Pre Compressor', 'Link bass band on speech', '[Speech Detection]\nEnabled=1\n'),
    ('Pre Compressor', 'Prepare for BS412', '[BS412]\nEnabled=1\n[FM Transmitter]\nEnabled=1\n[Common]\n'
                                           'Extra loudness - Enabled=1\n'),
    ('Singleband Compressor', 'BS412', '[BS412]\nEnabled=1\n[FM Transmitter]\nEnabled=1\n[Common]\n'
                                       'Extra loudness - Enabled=1\n'),
    ('BS412', 'Multipath', '[FM Transmitter]\nEnabled=1\n[Common]\nExtra loudness - Enabled=1\n'),
    # The BS.412 limiter and the AM brilliance act only on their outputs.
    ('BS412', '', '[FM Transmitter]\nEnabled=1\n[Common]\nExtra loudness - Enabled=1\n'),
    ('AM Transmitter', 'AM Brilliance', '[AM Transmitter]\nAM Enabled=1\n[Common]\nExtra loudness - Enabled=1\n'),
] + [('BS412', key, '[FM Transmitter]\nEnabled=1\n[Common]\nExtra loudness - Enabled=1\n[BS412]\n'
                   'Multipath Stereo Enabled=1\n')
     for key in ('Normal phase difference below', 'No phase difference above', 'Limit angle', 'Mono bass')] + [
    ('Common', 'Stream - ', '[Common]\nExtra loudness - Enabled=1\n'),
    ('Lossy compression output optimization', 'Enabled', '[Lossy compression output optimization]\n'
                                                          'Spike Protation pre-emphasis time=25\n'),
]

# Styles a key may belong to, tried in turn when a key leaves the output
# unchanged with the export's style (section, lines of the variant): a
# key of the Analog or Digital type of a container acts only with that
# type, which the export does not choose.
VARIANTS = [
    ('Multiband Compressor 3', 'Compressor Type=New', '[Multiband Compressor 3]\nCompressor Type=New\n'),
    ('Multiband Compressor 3', 'Compressor Type=Old', '[Multiband Compressor 3]\nCompressor Type=Old\n'),
    ('Multiband Compressor 5', 'Compressor Type=New', '[Multiband Compressor 5]\nCompressor Type=New\n'),
    ('Multiband Compressor 5', 'Compressor Type=Dynamic (Full)', '[Multiband Compressor 5]\nCompressor Type=Dynamic (Full)\n'),
]
# The multiband compressors' bands act where the music reaches their
# thresholds: each type again with nine bands and Drive 8.
for _section, _types in (('Multiband Compressor 3', ('Dynamic', 'Old', 'New')),
                         ('Multiband Compressor 5', ('New', 'Dynamic', 'Dynamic (Full)'))):
    for _type in _types:
        VARIANTS.append((_section, 'Compressor Type=%s, nine bands, Drive 8' % _type,
                         '[%s]\nCompressor Type=%s\nNumber of bands=9\nDrive=8\n' % (_section, _type)))
# A band key of the two multiband compressors that leaves the output
# unchanged is tried first, per type, with its band compressing: nine bands,
# Drive 8 and the band's threshold at -30 dB, the lowest it takes (the
# factory -6 dB on a band peak is rarely reached above the mids), with the
# controls its step runs under (key pattern, lines with {n} for the band,
# label), then the same with the input 12 dB up; then with the section's
# variants.
MB_TYPES = {'Multiband Compressor 3': ('New', 'Dynamic', 'Old'),
            'Multiband Compressor 5': ('New', 'Dynamic', 'Dynamic (Full)')}
MB_GATE = {'Multiband Compressor 3': 'Gate level band {n}', 'Multiband Compressor 5': 'Release Gate Slowdown band {n}'}
MB_DYNAMIC = {'Multiband Compressor 3': 'Maximum dynamic attack/release speed adjustment band {n}',
              'Multiband Compressor 5': 'Maximum dynamic attack speed adjustment band {n}'}
MB_BAND_CONDITIONS = [
    (re.compile(r'^Sudden Drop Protection - '),
     'Sudden Drop Protection - band {n}=1\nSudden Drop Protection - Relative Speedup - band {n}=1\n'
     'Sudden Drop Protection - Threshold - band {n}=0.9\nSudden Drop Protection - Threshold end - band {n}=0.3\n',
     'its drop protection on at full speed-up from -0.9 dB'),
    (re.compile(r'^Release Gate (dynamic move|maximum move|target level)'),
     'Release Gate Stop band {n}=8192\n{gate}=8192\nRelease Gate dynamic move to target speed band {n}=0.5\n'
     'Release Gate maximum move to target speed band {n}=6\nRelease Gate target level hold time band {n}=0.5\n',
     'its release gate at -12 dB moving to its target'),
    # The gate speed smooths the level the gate opens on: it shows where the
    # gate's range lies in the band's level (-6 to -4 dB), at a fast speed and
    # with RMS detection (the peak detector's gate follows its level).
    (re.compile(r'^Release Gate Speed'),
     'Release Gate Stop band {n}=16000\n{gate}=20000\nDetection type band {n}=RMS (real RMS)\n'
     'RMS size (ms) band {n}=10\nRelease Gate Speed follow RMS band {n}=0\nRelease Gate Speed band {n}=20\n',
     'its release gate from -6 to -4 dB at speed 20, RMS detection over 10 ms'),
    (re.compile(r'^RMS\^2 |^Peak mode band'), 'Detection type band {n}=RMS (real RMS)\n', 'RMS detection'),
    (re.compile(r'^Symmetry: '), 'Detection type band {n}=Symmetrical RMS\n', 'symmetrical RMS detection'),
    (re.compile(r'^Legacy limiter '), 'Limit level band {n}=8192\n', 'its limit level at -12 dB'),
    (re.compile(r'^Limit before compress '), 'Legacy limiter {n}=2\nLimit level band {n}=8192\n',
     'limiter type 2 at -12 dB'),
    # A file without the "__UPDATED__" key keeps the earlier progressive
    # ratio, which takes the band's ratio as its top and no "Ratio max".
    (re.compile(r' __UPDATED__$'), 'Ratio progressive band {n}=1\nRatio max band {n}=20\n',
     'progressive ratio on, ratio max 20'),
    # An infinite ratio (Multiband 2's factory 1000) gives the limiter's
    # curve whatever the maximum ratio, its position or the progressive ratio.
    (re.compile(r'^Ratio (max|progressive) '), 'Ratio band {n}=6\n', 'ratio 6'),
    # The adaptive loop's overload test, its traditional limiter and its
    # sudden-drop speed-up.
    (re.compile(r'^Adaptive - Vavazadoruvo '),
     'Adaptive - Vavazadoruvo speed band {n}=0.01\nAdaptive - Vavazadoruvo offset band {n}=2\n',
     'the overload test at offset 2, speed 0.01'),
    (re.compile(r'^Adaptive - Limiter '), 'Legacy limiter {n}=3\nAdaptive - Limiter offset band {n}=4\n',
     'the traditional limiter at offset 4'),
    (re.compile(r'^Adaptive - Sudden drop speedup '), 'Sudden Drop Protection - band {n}=1\n', 'its drop protection on'),
    # The limiter's speed acts once the band reaches its limit level (the
    # factory level is "off"), the soft clip where the traditional limiter
    # clips the band at its clip level (the factory level lies far above the
    # music), the matrix mode's values with the band's matrix mode on and the
    # green line's times with its soft gate open.
    (re.compile(r'^Limit speed band '), 'Limit level band {n}=8192\n', 'its limit level at -12 dB'),
    (re.compile(r'^Soft clipping band '), 'Legacy limiter {n}=3\nClip level band {n}=8192\n',
     'limiter type 3 clipping at -12 dB'),
    (re.compile(r'^Matrix mode (L\+R|L-R|boost|relative)'), 'Matrix mode band {n}=1\n', 'its matrix mode on'),
    (re.compile(r'^Adaptive - Green line (hold|release) time '), 'Adaptive - Green line soft gate band {n}=0.5\n',
     'its green line soft gate at 0.5'),
    # The traditional limiter's clip level, the attack window's centre
    # speed with the window on and the relative speed overrides with the
    # dynamic speed adjustment on.
    (re.compile(r'^Clip level band '), 'Legacy limiter {n}=3\n', 'limiter type 3'),
    (re.compile(r'^Adaptive - Window center speed band '), 'Window band {n}=6\n', 'its window on at 6 dB'),
    (re.compile(r'^Override relative attack/release (slowdown|speedup) band '),
     '{dynamic}=4\n', 'its dynamic speed adjustment at 4'),
    # The dynamic speed adjustment's preferences act with the adjustment on,
    # the attack and release excess ("oil temperature") while the band's
    # speed limit holds its gain back, a band's flat-top value with the
    # flat band tops on.
    (re.compile(r'^(Dynamic attack/release speed (dislike|prefer) slow moving|Override fast attack for relative '
                r'attack/release) band '), '{dynamic}=4\n', 'its dynamic speed adjustment at 4'),
    (re.compile(r'^Attack Oil Temperature '), 'Max Attack Speed band {n}=2\n', 'its attack speed limited to 2'),
    (re.compile(r'^Release Oil Temperature Rise '), 'Max Release Speed band {n}=2\n'
     'Release Oil Temperature Effect band {n}=0.5\n', 'its release speed limited to 2, its excess effect at 0.5'),
    (re.compile(r'^Release Oil Temperature '), 'Max Release Speed band {n}=2\n', 'its release speed limited to 2'),
    (re.compile(r'^Flat band tops value band '), 'Flat band tops=1\n', 'the flat band tops on'),
    # The sum of the channels is kept where the band's channel gains differ.
    (re.compile(r'^Keep sum of channels constant band '), 'Channel separation band {n}=0\n',
     'its channel separation at 0'),
    (re.compile(r''), '', ''),
]


# What a band key's band input retries add to its step's controls (key
# pattern, lines with {n} for the band, label): the overload test speeds a
# band's attack up only where its speed is faster than the band's attack,
# which at the factory 30 ms the sweep's 45 ms is not.
BAND_INPUT_EXTRA = [
    (re.compile(r'^Adaptive - Vavazadoruvo speed '), 'Attack (time to drop 86% in ms) band {n}=200\n',
     'its attack at 200 ms'),
]


def band_input_kind(section, band, form=''):
    """The input kind of the band input of band `band` of a section: the music
    with noise pulses in that band, in a form ('', 'gaps', 'long' or 'speech') of
    settings_sweep.BAND_PULSES."""
    return 'band %s|%d%s' % (section, band, '|' + form if form else '')


BAND_FORMS = ('', 'gaps', 'long')


def band_input(band, form=''):
    """The label part of the band input of band `band` in a form."""
    return 'the band input (noise pulses in band %d at -15 dBFS%s on %s)' % (
        band, {'gaps': ' with a 1.2 s pause and a step from 24 dB below',
               'speech': ' with a 1.2 s pause and a step from 24 dB below',
               'long': ' five times, then a 1.2 s pause, a step from 24 dB below and two more'}.get(form, ''),
        'the synthetic talker 6 dB down' if form == 'speech' else 'the music 6 dB down')


def band_variants(section, key):
    """The band-compressing retries of a multiband compressor's band key
    (label, lines, input kind: None for the section's input), or none."""
    if section not in MB_TYPES:
        return []
    m = re.search(r'(?:band|limiter) (\d)\b', key)
    if not m:
        return []
    n = m.group(1)
    extra, what = next((lines, label) for pattern, lines, label in MB_BAND_CONDITIONS if pattern.search(key))
    extra = extra.replace('{gate}', MB_GATE[section]).replace('{dynamic}', MB_DYNAMIC[section]).replace('{n}', n)
    out = []
    for t in MB_TYPES[section]:
        label = 'Compressor Type=%s, nine bands, Drive 8, band %s threshold -30 dB%s' % (t, n, ', ' + what if what else '')
        out.append((label, '[%s]\nCompressor Type=%s\nNumber of bands=9\nDrive=8\nThreshold level band %s=1024\n%s'
                    % (section, t, n, extra), None))
    # The top bands of the music (above 6 kHz) reach a gate or a detector's
    # range only with the input 12 dB up.
    for t in MB_TYPES[section]:
        label, text, _ = out[MB_TYPES[section].index(t)]
        out.append((label + ', the input 12 dB up (Pre amplifier 4)', text + '[Common]\nPre amplifier=4\n', None))
    # Or only on an input that lifts the band, the band input of band N: with
    # the band's threshold at -30 dB, at its factory threshold (which the
    # band's pulses cross, where a threshold at -30 dB holds the band down all
    # through them) and at its factory threshold with the input 12 dB up.
    more, also = next(((lines, ', ' + label) for pattern, lines, label in BAND_INPUT_EXTRA if pattern.search(key)),
                      ('', ''))
    more = more.replace('{n}', n)
    for form in BAND_FORMS:
        for t in MB_TYPES[section]:
            label, text, _ = out[MB_TYPES[section].index(t)]
            out.append((label + also + ', ' + band_input(int(n), form), text + more,
                        band_input_kind(section, int(n), form)))
        for up in (False, True):
            for t in MB_TYPES[section]:
                label = 'Compressor Type=%s, nine bands, Drive 8, band %s at its factory threshold%s%s%s, %s' % (
                    t, n, ', ' + what if what else '', also, _UP if up else '', band_input(int(n), form))
                out.append((label, '[%s]\nCompressor Type=%s\nNumber of bands=9\nDrive=8\n%s%s%s' % (
                    section, t, extra, more, '[Common]\nPre amplifier=4\n' if up else ''),
                    band_input_kind(section, int(n), form)))
    return out


# Keys of a multiband compressor's main page that act only with another
# control on (key, lines).
MB_MAIN_CONDITIONS = [
    ('MB pre-emphasis up to', 'MB pre-emphasis=50\nNumber of bands=9\nDrive=8\n', 'pre-emphasis 50 us'),
    ('Sudden drop protection independence', 'Number of bands=9\nDrive=8\n' + ''.join(
        'Sudden Drop Protection - band %d=1\nAdaptive - Sudden drop speedup band %d=8\n' % (b, b)
        for b in range(1, 10)), 'drop protection on at speed-up x8 in every band'),
    ('Flat band tops', 'Number of bands=9\nDrive=8\n' + ''.join(
        'Flat band tops value band %d=1\n' % b for b in range(1, 10)), 'flat-top values 100 %'),
]
for _section in MB_TYPES:
    for _key, _lines, _what in MB_MAIN_CONDITIONS:
        for _type in MB_TYPES[_section]:
            VARIANTS.append((_section, 'Compressor Type=%s, %s' % (_type, _what),
                             '[%s]\nCompressor Type=%s\n%s' % (_section, _type, _lines), _key))
# The parallel mix runs with the types New and Dynamic (Full), not with
# Dynamic (the export's).
for _type in ('New', 'Dynamic (Full)'):
    VARIANTS.append(('Multiband Compressor 5', 'Compressor Type=%s, Multiband Compressor 3 on, parallel with it' % _type,
                     '[Multiband Compressor 5]\nCompressor Type=%s\nParallel with Multiband 1=1\n'
                     '[Multiband Compressor 3]\nEnabled=1\n' % _type, 'Parallel'))

# The old multiband compressor's keys that act only with another of its
# controls: band clipping (its limiters hold each band near its limit, so a
# clip at two to three times the limit is never reached), the equalizer
# (flat at its factory positions), the clean-up filter (the flat response
# takes its path), steepness protection (not reached at 0.3 on this music)
# and the voice protection bands (strength 1: off).
_OLD = 'Multiband Compressor'
VARIANTS += [(_OLD, label, '[%s]\n%s' % (_OLD, text), key) for label, text, key in (
    ("every band's clip position at 0.5", ''.join('Relative clip position - Band %d=0.5\n' % b for b in range(-1, 9)),
     'Clipping enabled'),
    ('the equalizer on at +6 dB in every band', 'Equalizer enabled=1\n' + ''.join(
        'Equalizer position - Band %d=2\n' % b for b in range(-1, 9)), 'Equaliz'),
    ('flat frequency response off', 'Flat frequency response enabled=0\n', 'Postprocessing'),
    ('maximum steepness 0.02', 'Channel separation steepness (maximum artifact strength)=0.02\n',
     'Channel separation steepness protection'),
    ('voice protection strength 2', 'Voice protection strength=2\n', 'Voice protection'),
)]

# Natural Dynamics expands what rises above its average: again at four
# times its effect strength.
VARIANTS.append(('Natural Dynamics 2', 'Global multiplier 4', '[Natural Dynamics 2]\nGlobal multiplier=4\n'))
# Its punch values act with the punch filter on (at the export's 0.1 ms
# rise time the filter passes boosts below the output's last bit: 10 ms),
# the band freedoms with the bands coupled, "Flat band tops" with flat-top
# values above the smallest (0.5 leaves the slopes), the band engines'
# look-ahead where the bands reach their thresholds (the input 12 dB up),
# and the peak detector's keys with the detection type "Peak" (the bass
# ones with a bass power and a bass detection frequency above the bands').
_ND_PEAK = '[Natural Dynamics 2]\n' + ''.join('Detection type band %d=Peak\n' % b for b in range(1, 10))
VARIANTS += [
    ('Natural Dynamics 2', 'the punch filter on in every band at a 10 ms rise time', '[Natural Dynamics 2]\n' +
     ''.join('Use Punch detection - band %d=1\nPunch rise time - band %d=0.01\n' % (b, b) for b in range(1, 10))),
    ('Natural Dynamics 2', 'Band coupling 0.8', '[Natural Dynamics 2]\nBand coupling=0.8\n'),
    ('Natural Dynamics 2', 'flat-top values 0.9 in every band', '[Natural Dynamics 2]\n' + ''.join(
        'Flat band tops value band %d=0.9\n' % b for b in range(1, 10))),
    ('Natural Dynamics 2', 'Pre amplifier 4', '[Common]\nPre amplifier=4\n'),
    ('Natural Dynamics 2', 'peak detection in every band', _ND_PEAK),
    ('Natural Dynamics 2', 'peak detection, bass detection at 400 Hz and bass power 5 in every band', _ND_PEAK +
     ''.join('Peak bass detection band %d=400\nSmoothing bass power band %d=5\n' % (b, b) for b in range(1, 10))),
]
# The Digital type's bass smoothing of Multiband Compressor 3 acts with a
# bass power and a bass detection frequency above the band's centre.
VARIANTS.append(('Multiband Compressor 3', 'the Digital type, nine bands, Drive 8, bass detection at 400 Hz and bass '
                 'power 5 in every band', '[Multiband Compressor 3]\nCompressor Type=Old\nNumber of bands=9\nDrive=8\n' +
                 ''.join('Peak bass detection band %d=400\nSmoothing bass power band %d=5\n' % (b, b)
                         for b in range(1, 10))))
# Its RMS block size sizes the RMS detector of the bands whose detection
# type is above "Peak" (the Digital type's factory detection), where the
# band compresses (at -30 dB with the input 12 dB up: the RMS of this
# music's upper bands stays below the factory threshold).
VARIANTS.append(('Multiband Compressor 3', 'the Digital type, nine bands, Drive 8, RMS detection and threshold -30 dB '
                 'in every band, the input 12 dB up (Pre amplifier 4)',
                 '[Multiband Compressor 3]\nCompressor Type=Old\nNumber of bands=9\nDrive=8\n' +
                 ''.join('Detection type band %d=RMS (real RMS)\nThreshold level band %d=1024\n' % (b, b)
                         for b in range(1, 10)) + '[Common]\nPre amplifier=4\n', 'RMS block size'))
VARIANTS += [
    ('Singleband Compressor 2', 'Compressor Type=New', '[Singleband Compressor 2]\nCompressor Type=New\n'),
    ('Singleband Compressor 2', 'Compressor Type=Old', '[Singleband Compressor 2]\nCompressor Type=Old\n'),
    ('Post Agc Compressor', 'Compressor Type=Old', '[Post Agc Compressor]\nCompressor Type=Old\n'),
]
# The AGC and the compressors act where the music reaches their
# thresholds, and many of their keys only with one AGC type, band count or
# sub-stage: each key of these sections is tried again under the
# conditions its controls are active in (the AGC page greys the others).
_SDP = ''.join('Sudden Drop Protection - band %d=1\n' % b for b in range(1, 5))
_SDP_FROM_0DB = ''.join('Sudden Drop Protection - band %d=1\nSudden Drop Protection - Threshold - band %d=1\n'
                        'Sudden Drop Protection - Threshold end - band %d=0.5\n' % (b, b, b) for b in range(1, 5))
# Four bands with every band in the music's range (the factory centres lie
# at 6, 12 and 22 kHz, where five seconds of music hold little to gate
# open).
_AGC4 = ('Number of AGC2 bands=4\nDrive=8\nCenter frequency band 1=150\nCenter frequency band 2=600\n'
         'Center frequency band 3=2500\nCenter frequency band 4=8000\n')
VARIANTS += [
    ('Pre Compressor', 'AGC 2, four bands, Drive 8, sudden jump and drop protection, matrix mode and flat band tops on',
     '[Pre Compressor]\nAGC Type=AGC 2\nNumber of AGC2 bands=4\nDrive=8\nSudden Jump Protection=1\nMatrix mode 2=1\n'
     'Flat band tops=1\n' + _SDP),
    ('Pre Compressor', 'Adaptive, four bands, Drive 8, sudden drop protection on',
     '[Pre Compressor]\nAGC Type=Adaptive\nNumber of AGC2 bands=4\nDrive=8\n' + _SDP),
    ('Pre Compressor', 'AGC 2, four bands, Drive 8, RMS size 20 ms',
     '[Pre Compressor]\nAGC Type=AGC 2\nNumber of AGC2 bands=4\nDrive=8\nRMS size (ms)=20\n'),
    ('Pre Compressor', 'AGC 2, one band, Drive 8, sudden jump and drop protection and matrix mode on',
     '[Pre Compressor]\nAGC Type=AGC 2\nNumber of AGC2 bands=1\nDrive=8\nSudden Jump Protection=1\nMatrix mode 2=1\n' + _SDP),
    ('Pre Compressor', 'AGC 2, four bands across the music, Drive 8, sudden drop protection, matrix mode and flat band '
     'tops on', '[Pre Compressor]\nAGC Type=AGC 2\n' + _AGC4 + 'Matrix mode 2=1\nFlat band tops=1\n' + _SDP),
    ('Pre Compressor', 'Adaptive, one band, Drive 8, sudden drop protection on',
     '[Pre Compressor]\nAGC Type=Adaptive\nNumber of AGC2 bands=1\nDrive=8\n' + _SDP),
    ('Pre Compressor', 'Adaptive, four bands across the music, Drive 8, sudden drop protection on',
     '[Pre Compressor]\nAGC Type=Adaptive\n' + _AGC4 + _SDP),
    # The adaptive loop's release speed-up after a drop acts while every
    # band's gained level lies below "Start speedup below": band 3 reaches
    # it with the protection starting at 0 dB (full at -6 dB).
    ('Pre Compressor', 'Adaptive, four bands across the music, Drive 8, sudden drop protection on from 0 dB, full '
     'at -6 dB', '[Pre Compressor]\nAGC Type=Adaptive\n' + _AGC4 + _SDP_FROM_0DB, 'Adaptive - Sudden drop speedup'),
    ('Pre Compressor', 'AGC 1, three bands, Drive 8, matrix mode and the new style bass and highs AGC on',
     '[Pre Compressor]\nAGC Type=AGC 1\nNumber of AGC bands=3\nDrive=8\nMatrix mode=1\nNew style bass AGC=1\n'
     'New style highs AGC=1\n'),
    ('Pre Compressor', 'AGC 2, four bands across the music, Drive 8, RMS size 20 ms, dynamic speed adjustment 4',
     '[Pre Compressor]\nAGC Type=AGC 2\n' + _AGC4 + 'RMS size (ms)=20\n'
     'Maximum dynamic attack/release speed adjustment=4\n'),
    # The window's level tracking runs with the window on and its half-life
    # below 100 s (off).
    ('Pre Compressor', 'AGC 2, four bands across the music, Drive 8, every band\'s window on at 6 dB with a 10 s '
     'half-life', '[Pre Compressor]\nAGC Type=AGC 2\n' + _AGC4 + 'Bass band window=6\nWindow=6\nWindow - band 4=6\n'
     'Window - band 5=6\nBass band window inside half-life=10\nWindow inside half-life=10\n'
     'Window inside half-life - band 4=10\nWindow inside half-life - band 5=10\n'),
    ('Post Agc Compressor', 'relative threshold 0.5', '[Post Agc Compressor]\nRelative threshold level=0.5\n'),
    ('Post Agc Compressor', 'Compressor Type=Old, relative threshold 0.5',
     '[Post Agc Compressor]\nCompressor Type=Old\nRelative threshold level=0.5\n'),
    ('Post Agc Compressor', 'relative threshold 0.5, Detection type RMS (real RMS), RMS size 20 ms',
     '[Post Agc Compressor]\nRelative threshold level=0.5\nDetection type=RMS (real RMS)\nRMS size (ms)=20\n'),
]
# The Digital type's RMS block acts with an RMS detection type, on
# programme the compressor works on.
VARIANTS += [
    ('Post Agc Compressor', 'Compressor Type=Old, relative threshold 0.5, Detection type RMS (real RMS)',
     '[Post Agc Compressor]\nCompressor Type=Old\nRelative threshold level=0.5\nDetection type=RMS (real RMS)\n'),
    ('Singleband Compressor 2', 'Compressor Type=Old, threshold -30 dB, Detection type RMS (real RMS)',
     '[Singleband Compressor 2]\nCompressor Type=Old\nThreshold level=1024\nDetection type=RMS (real RMS)\n'),
]
# Its peak smoothing acts with the detection type "Peak" (the factory one);
# its bass detection frequency with a bass smoothing power above 0, on
# programme the compressor works on.
VARIANTS += [
    ('Post Agc Compressor', 'Compressor Type=Old, relative threshold 0.5, bass smoothing power 5',
     '[Post Agc Compressor]\nCompressor Type=Old\nRelative threshold level=0.5\nSmoothing bass power=5\n',
     'Peak bass detection'),
    ('Singleband Compressor 2', 'Compressor Type=Old, threshold -30 dB, bass smoothing power 5',
     '[Singleband Compressor 2]\nCompressor Type=Old\nThreshold level=1024\nSmoothing bass power=5\n',
     'Peak bass detection'),
]
# A compressor's limits, gates and speed controls act once its gain moves
# against them: its threshold low, speeds limited, the limiter, the gate,
# the fast attack and the dynamic speed adjustment engaged.
for _section, _low in (('Post Agc Compressor', 'Relative threshold level=0.5\n'),
                       ('Singleband Compressor 2', 'Threshold level=4096\nSingleband Drive=4\n')):
    for _type in (('Old', 'New') if _section == 'Post Agc Compressor' else ('Dynamic', 'New', 'Old')):
        VARIANTS.append((_section, 'Compressor Type=%s, low threshold, limited speeds, limiter, gate, fast attack and '
                         'dynamic speed adjustment on' % _type,
                         '[%s]\nCompressor Type=%s\n%sMax Attack Speed=10\nMax Release Speed=10\nLimit level=8192\n'
                         'Gate level=8192\nRelease Gate Stop=2048\nFast Attack enabled=1\n'
                         'Maximum dynamic attack/release speed adjustment=4\nRatio Max=8\n' % (_section, _type, _low)))
        VARIANTS.append((_section, 'Compressor Type=%s, low threshold, limited speeds, Symmetrical RMS detection, RMS '
                         'size 20 ms' % _type,
                         '[%s]\nCompressor Type=%s\n%sMax Attack Speed=10\nMax Release Speed=10\n'
                         'Detection type=Symmetrical RMS\nRMS size (ms)=20\n' % (_section, _type, _low)))
# The symmetrical detection's release distance shows where the post-AGC
# music reaches the threshold often enough: with the input 12 dB up.
VARIANTS.append(('Post Agc Compressor', 'Compressor Type=New, low threshold, limited speeds, Symmetrical RMS detection, '
                 'RMS size 20 ms, the input 12 dB up (Pre amplifier 4)',
                 '[Post Agc Compressor]\nCompressor Type=New\nRelative threshold level=0.5\nMax Attack Speed=10\n'
                 'Max Release Speed=10\nDetection type=Symmetrical RMS\nRMS size (ms)=20\n[Common]\nPre amplifier=4\n',
                 'Symmetry: '))
# The release gate's detector speed shows once the compressor's level
# crosses the gate's range (-24 to -12 dB); it follows the RMS size only
# with an RMS detection, whose level crosses it with a lower threshold.
VARIANTS += [
    ('Post Agc Compressor', 'relative threshold 0.5, its release gate from -24 to -12 dB',
     '[Post Agc Compressor]\nRelative threshold level=0.5\nRelease Gate Stop=2048\nGate level=8192\n',
     'Release Gate Speed'),
    ('Post Agc Compressor', 'relative threshold 0.2, its release gate from -24 to -12 dB, Detection type RMS '
     '(real RMS), RMS size 20 ms',
     '[Post Agc Compressor]\nRelative threshold level=0.2\nRelease Gate Stop=2048\nGate level=8192\n'
     'Detection type=RMS (real RMS)\nRMS size (ms)=20\n', 'Release Gate Speed'),
]
VARIANTS += [
    ('Low Level Boost', 'RMS size 20 ms', '[Low Level Boost]\nRMS size (ms)=20\n'),
    ('Low Level Boost', 'the parametric equaliser on', '[Low Level Boost]\nUse parametric equalizer=1\n'),
]
for _type in ('Dynamic', 'New', 'Old'):
    VARIANTS.append(('Singleband Compressor 2', 'Compressor Type=%s, threshold 4096, Drive 4' % _type,
                     '[Singleband Compressor 2]\nCompressor Type=%s\nThreshold level=4096\nSingleband Drive=4\n' % _type))
    VARIANTS.append(('Singleband Compressor 2', 'Compressor Type=%s, threshold 4096, Drive 4, RMS size 20 ms, '
                     'Max Attack and Release Speed 20 dB/s' % _type,
                     '[Singleband Compressor 2]\nCompressor Type=%s\nThreshold level=4096\nSingleband Drive=4\n'
                     'RMS size (ms)=20\nMax Attack Speed=20\nMax Release Speed=20\n' % _type))
# The old wideband compressor's normal style runs with its RMS style off.
VARIANTS.append(('Singleband Compressor', 'the RMS style off', '[Singleband Compressor]\nAGC RMS style Enabled=0\n'))
# A side chain's parametric band with 0 dB gain filters nothing: its
# frequency and Q act with a gain in every band.
_PEQ_GAINS = ''.join('Parametric equalizer gain %d=6\n' % b for b in range(1, 7)) + (
    'Parametric equalizer LF gain=6\nParametric equalizer HF gain=6\n')
VARIANTS += [
    ('Pre Compressor', 'AGC 2, one band, Drive 8, the side chain\'s parametric equaliser on with 6 dB in every band',
     '[Pre Compressor]\nAGC Type=AGC 2\nNumber of AGC2 bands=1\nDrive=8\nUse parametric equalizer=1\n' + _PEQ_GAINS +
     'Parametric equalizer LF slope gain=6\n'),
    # The release gate's move to its target runs with both its speeds above 0.
    ('Pre Compressor', 'AGC 2, one band, Drive 8, the release gate engaged and moving to its target',
     '[Pre Compressor]\nAGC Type=AGC 2\nNumber of AGC2 bands=1\nDrive=8\nGate level=8192\nRelease Gate Stop=2048\n' +
     ''.join('Release Gate dynamic move to target speed band %d=0.5\nRelease Gate maximum move to target speed band %d=6\n'
             % (b, b) for b in range(1, 5))),
    ('Low Level Boost', 'the side chain\'s parametric equaliser on with 6 dB in every band',
     '[Low Level Boost]\nUse parametric equalizer=1\n' + _PEQ_GAINS),
]
# The Auto EQ and the Bass EQ correct nothing while every band's "Max cut"
# and "Max boost" are 0 dB and its effect strength 0 (the export's values):
# their keys are tried again with a correction of up to 6 dB at half
# strength in every band; a key of a band above the export's band count
# (five and three) with nine bands.
for _section in ('Spectrum Correction', 'Spectrum Bass Correction'):
    _six = ''.join('Max cut band %d=-6\nMax boost band %d=6\nEffect strength band %d=0.5\n' % (b, b, b)
                   for b in range(1, 10))
    VARIANTS.append((_section, 'a correction of up to 6 dB at half strength in every band', '[%s]\n' % _section + _six))
    VARIANTS.append((_section, 'nine bands, a correction of up to 6 dB at half strength in every band',
                     '[%s]\nNumber of bands=9\n' % _section + _six))
    # A band the music leaves below its target is only boosted: its cut
    # shows with the targets 12 dB down.
    VARIANTS.append((_section, 'nine bands, a correction of up to 6 dB at half strength and the target at -12 dB in '
                     'every band', '[%s]\nNumber of bands=9\n' % _section + _six + ''.join(
                         'Relative target band %d=8192\n' % b for b in range(1, 10))))

# Keys that act only in a state the export's run lacks: another switch or
# mode of their page, a stage they sit next to, or a signal the music
# lacks. A key that leaves the output unchanged is tried again in each
# matching condition (section, key pattern, label, lines, input kind; the
# input kinds are those of music_excerpt).
CONDITIONS = []


def condition(section, pattern, label, lines, kind='music'):
    CONDITIONS.append((section, re.compile(pattern), label, lines, kind))


MULTIBAND_ON = '[Multiband Compressor 5]\nEnabled=1\n'
SPEECH_ON = '[Speech Detection]\nEnabled=1\n'
# The Sub Bass Boost changes the block only where its curve does: +6 dB
# around 50 Hz; its compressor acts on that change at three times its
# strength, from -24 dB.
SUB_BASS_CURVE = '[True Bass]\n' + ''.join('PEQ %d Hz=6\n' % f for f in (47, 49, 50, 52, 55))
EQ_CURVE = ''.join('PEQ %d Hz=6\n' % f for f in (98, 101, 104))


def correction(section, extra=''):
    return '[%s]\n' % section + ''.join('Max cut band %d=-6\nMax boost band %d=6\nEffect strength band %d=0.5\n' % (b, b, b)
                                         for b in range(1, 10)) + extra


SILENCE_AND_TOPS = ''.join('Silence threshold band %d=0.5\nFlat band tops value band %d=0.8\n' % (b, b) for b in range(1, 10))

for _section, _pattern in (('True Bass', r'^Before Multibands$'), ('Zivodiva Ridid', r'^Before Multibands$'),
                           ('Bass Boost', r'^Location$'), ('Basspeltozer', r'^Place in chain$')):
    condition(_section, _pattern, 'a multiband compressor on', MULTIBAND_ON)
condition('Quick adjust', r'^(Aggressiveness|Density|(Lows|Mids|Presence|Highs) (Density|Band Mix))$',
          'a multiband compressor on', MULTIBAND_ON)
condition('Spectrum Bass Correction', r'^After multiband$', 'a 6 dB correction and both multiband compressors on',
          correction('Spectrum Bass Correction') + MULTIBAND_ON + '[Multiband Compressor 3]\nEnabled=1\n')
# The top band is never corrected, but the gain budget of the bass side
# buffer takes the largest band gain factor of the Bass EQ, the top band's
# included: with the True Bass on, band 9's output level moves the output.
condition('Spectrum Bass Correction', r'^Output Level band 9$', 'nine bands and the True Bass on',
          '[Spectrum Bass Correction]\nNumber of bands=9\n[True Bass]\nEnabled=1\n')
condition('True Bass', r'^Non-phase linear', 'the output filter\'s high-pass on at 80 Hz, not phase linear',
          '[Output Filter]\nEnabled=1\nHighpass filter=80\nHighpass filter linearity=No\n')
condition('True Bass', r'^Reduce on speech$', 'the speech detection on and a synthetic talker', SPEECH_ON, 'speech')
condition('True Bass', r'^Use parametric equalizer$', 'a drawn Sub Bass Boost curve', SUB_BASS_CURVE)
# The multiband compressors' coupling values act while their bands are
# coupled, their links, coupling and matrix cells where the bands compress
# (Drive 8; Multiband 1's top band from -30 dB); a band's own cell and a
# row's "Norm" act on a row that weighs another band (the lowest bands,
# which compress most).
for _section in ('Multiband Compressor 3', 'Multiband Compressor 5'):
    _top = 'Threshold level band 5=1024\n' if _section == 'Multiband Compressor 3' else ''
    _five = '[%s]\nNumber of bands=5\nDrive=8\n%s' % (_section, _top)
    condition(_section, r'^Band coupling( - (2 -> 1|3 -> 2|N-2 -> N-1|N-1 -> N))?$', 'five bands, Drive 8', _five)
    condition(_section, r'^Band coupling - (only pull down|First band freedom|Last band freedom)$',
              'five bands, Drive 8, the bands coupled at 80 %', _five + 'Band coupling=0.8\n')
    _nine = '[%s]\nNumber of bands=9\nDrive=8\n' % _section + ''.join(
        'Threshold level band %d=1024\n' % b for b in range(1, 10))
    condition(_section, r'^Band \d coupling (to band \d|automatic)$', 'nine bands from -30 dB, Drive 8', _nine)
    for _n in range(1, 10):
        _m = 2 if _n == 1 else 1  # the bass band compresses most
        condition(_section, r'^Band %d coupling (to band %d|normalize)$' % (_n, _n),
                  'nine bands from -30 dB, Drive 8, band %d coupled to band %d at 50 %%' % (_n, _m),
                  _nine + 'Band %d coupling to band %d=0.5\n' % (_n, _m))
    # The spectral balance compensation acts on a band turned down more than
    # the bands' mean: from 100 % where the bands compress (the smooth start
    # at the factory 200 %, where its knee lies), a band's own keys with that
    # band alone from -30 dB.
    condition(_section, r'^(Spectral Balance Compensation|Band \d SBC )',
              'nine bands from -30 dB, Drive 8, the compensation on from 100 %',
              _nine + 'Spectral Balance Compensation on=1\n' + ''.join('Band %d SBC threshold=1\n' % b
                                                                       for b in range(1, 10)))
    condition(_section, r'^Spectral Balance Compensation  - Start from 100%$',
              'nine bands from -30 dB, Drive 8, the compensation on', _nine + 'Spectral Balance Compensation on=1\n')
    for _n in range(1, 10):
        condition(_section, r'^Band %d SBC ' % _n,
                  'nine bands, Drive 8, band %d alone from -30 dB, its compensation on from 100 %%' % _n,
                  '[%s]\nNumber of bands=9\nDrive=8\nThreshold level band %d=1024\n'
                  'Spectral Balance Compensation on=1\nBand %d SBC threshold=1\n' % (_section, _n, _n))
    # The dB links act where the bands compress: the outer and extra ones
    # with five bands, the middle ones (from six bands) with nine from
    # -30 dB; soft linking on a band linked in dB, its speed while it is on;
    # the non-linear form on a percentage link; the speech links on a
    # talker with the speech detection on.
    condition(_section, r'^Band coupling dB - (2 -> 1|3 -> 2|N-2 -> N-1|N-1 -> N|N-2 -> N)$', 'five bands, Drive 8',
              _five)
    condition(_section, r'^Band coupling dB - (N-4 -> N-3|N-3 -> N-2|N-3 -> N-1)$', 'nine bands from -30 dB, Drive 8',
              _nine)
    condition(_section, r'^Band coupling dB - soft linking$',
              'five bands, Drive 8, band 1 linked to band 2 in dB ("none")', _five + 'Band coupling dB - 2 -> 1=32\n')
    condition(_section, r'^Band coupling dB - slow soft linking$',
              'five bands, Drive 8, band 1 soft linked to band 2 in dB ("none")',
              _five + 'Band coupling dB - 2 -> 1=32\nBand coupling dB - soft linking=1\n')
    condition(_section, r'^Band coupling - Non-linear$', 'five bands, Drive 8, the link 2 -> 1 at 50 %',
              _five + 'Band coupling - 2 -> 1=0.5\n')
    condition(_section, r'^Extra band coupling (2 -> 1|3 -> 2) on speech$',
              'five bands, Drive 8, the speech detection on and a synthetic talker', _five + SPEECH_ON, 'speech')
# The wideband release gate's speed acts while the gate is on: its freeze
# at -12 dB, where the music's wideband level with Drive 8 crosses it.
for _section in ('Multiband Compressor 3', 'Multiband Compressor 5'):
    condition(_section, r'^Release Gate Speed$', 'five bands, Drive 8, the wideband gate at -12 dB',
              '[%s]\nNumber of bands=5\nDrive=8\nRelease Gate Stop=8192\nGate level=8192\n' % _section)
# The AM output's asymmetry acts above a strength of 1 (the export's).
condition('AM Transmitter', r'^Asymmetry (Direction|Enabled|Strength)$', 'the AM output on and a strength of 1.8',
          '[AM Transmitter]\nAM Enabled=1\nAsymmetry Enabled=1\nAsymmetry Strength=1.8\n[Common]\n'
          'Extra loudness - Enabled=1\n')
# The AM output's own pre-emphasis switch acts with the AM output and its
# pre-emphasis on.
condition('AM Transmitter', r'^Pre-emphasized AM output$', 'the AM output and its pre-emphasis on',
          '[AM Transmitter]\nAM Enabled=1\nAM modified 75us Pre-emphasis=1\n[Common]\nExtra loudness - Enabled=1\n')
# A point of the Sub Bass Boost curve changes the block where the
# compressor of that change lifts it above its fixed share: at three times
# its strength from -24 dB.
condition('True Bass', r'^PEQ \d+ Hz$', 'the Sub Bass Boost compressor at strength 3 from -24 dB',
          '[True Bass]\nCompressor Effect strength=3\nThreshold=2048\n')
condition('True Bass', r'^(Sub Bass Boost Enabled|Threshold|Ratio|Attack|Release|Limit level|ITU-BS.1770 Bass)',
          'a Sub Bass Boost curve of +6 dB at 50 Hz, compressor strength 3 from -24 dB',
          SUB_BASS_CURVE + 'Compressor Effect strength=3\nThreshold=2048\n')
condition('Basstardizer', r'', 'the Bass Boost on in its legacy mode', '[Bass Boost]\nEnabled=1\nLegacy Bass Boost mode=1\n')
condition('Bass Clipper', r'^Reduce valleys$', 'Drive 2 (its top): the clipper clips the bass',
          '[Bass Clipper]\nDrive=2\n')
condition('Common', r'^Oversample limiters$', 'the hard limiter and the extra loudness clipper on',
          '[Common]\nHard limit output=1\nExtra loudness - Enabled=1\n')
condition('Basspeltozer', r'^Maximum harmonic', 'harmonics removal at 0.8', '[Basspeltozer]\nRemove harmonics=0.8\n')
condition('Bass Clipper', r'^(Maximum harmonic|Remove harmonics type)', 'harmonics removal at 0.8 and Drive 4',
          '[Bass Clipper]\nRemove harmonics=0.8\nDrive=4\n')
condition('Bass Clipper', r'^(Deform factor|Extra soft - post clipper|Location)',
          'the configurable shape, its post clipper, harmonics removal, Drive 4 and the singleband compressor on',
          '[Bass Clipper]\nRemove harmonics=0.8\nExtra soft - post clipper=1\nMode=Configurable\nDrive=4\n'
          '[Singleband Compressor]\nEnabled=1\n')
condition('Bass Boost', r'^Clip level is relative', 'the old multiband on', '[Multiband Compressor]\nEnabled=1\n')
condition('Channel Delay', r'^Fake Stereo Enabled$', 'a mono input and a left delay of 10', '[Channel Delay]\nLeft Delay=10\n',
          'mono')
condition('Equalizer', r'^Location$', 'a drawn curve and a multiband compressor on', MULTIBAND_ON + '[Equalizer]\n' + EQ_CURVE)
condition('Equalizer', r'^Use parametric equalizer$', 'a drawn curve', '[Equalizer]\n' + EQ_CURVE)
condition('Equalizer', r'^Legacy parametric equalizer$', 'the parametric mode with band 1 at +6 dB',
          '[Equalizer]\nUse parametric equalizer=1\nParametric equalizer gain 1=6\n')
condition('Phase Equalizer', r'^Lookahead Slope$', 'a drawn phase curve', '[Phase Equalizer]\n' + EQ_CURVE)
condition('Phase Rotator', r'^Low latency', 'a latency of 512 samples', '[Common]\nLatency (samples)=512\n')
# The current AGC's release hold acts with its switch and a hold speed
# both set; its speech values on speech, the bass band's links with two
# bands.
_AGC2 = '[Pre Compressor]\nAGC Type=AGC 2\nDrive=8\n'
condition('Pre Compressor', r'^Release hold enabled$', 'AGC 2, Drive 8, a release hold of 2500 ms',
          _AGC2 + 'Release hold speed=2500\n')
condition('Pre Compressor', r'^Reduction on speech$', 'AGC 2, Drive 8, the speech detection on and a synthetic talker',
          _AGC2 + SPEECH_ON, 'speech')
# The sudden drop protection acts after a sudden drop: the current AGC's
# low-level step lifts a band's release limit by its "Speedup" once its
# gained level falls below "Start speedup below" (which moves the gain where
# "Max Release Speed" holds the release back); the adaptive loop speeds up a
# band's release while every band lies below it. The top band (8 kHz) falls
# that far only from the input 12 dB up.
_DROP = 'the music falling by 30 dB half way'
_UP = ', the input 12 dB up (Pre amplifier 4)'
_SLOW_RELEASE = ('Bass Max Release Speed=2\nMax Release Speed=2\nMax Release Speed - Band 3=2\n'
                 'Max Release Speed - Band 4=2\n')
_SDP_X8 = _SDP + ''.join('Sudden Drop Protection - Speedup - band %d=8\n' % b for b in range(1, 5))
for _up, _lines in (('', ''), (_UP, '[Common]\nPre amplifier=4\n')):
    condition('Pre Compressor', r'^Sudden Drop Protection - (band \d|Speedup - band \d|Threshold - band \d|'
              r'Threshold end - band \d)$', 'AGC 2, four bands across the music, Drive 8, every band\'s release '
              'limited to 2 and its sudden drop protection on at speed-up x8, ' + _DROP + _up,
              '[Pre Compressor]\nAGC Type=AGC 2\n' + _AGC4 + _SLOW_RELEASE + _SDP_X8 + _lines, 'drop')
    condition('Pre Compressor', r'^Adaptive - Sudden drop speedup band \d$', 'Adaptive, four bands across the music, '
              'Drive 8, sudden drop protection on, ' + _DROP + _up, '[Pre Compressor]\nAGC Type=Adaptive\n' + _AGC4 +
              _SDP + _lines, 'drop')
condition('Pre Compressor', r'^Adaptive - Sudden drop speedup band \d$', 'Adaptive, four bands across the music, '
          'Drive 31.6, sudden drop protection on, ' + _DROP + _UP, '[Pre Compressor]\nAGC Type=Adaptive\n' +
          _AGC4.replace('Drive=8', 'Drive=31.6') + _SDP + '[Common]\nPre amplifier=4\n', 'drop')
condition('Pre Compressor', r'^Bass band linking$', 'AGC 2, two bands, Drive 8',
          _AGC2 + 'Number of AGC2 bands=2\n')
# Wideband linking holds a band's gain near the wideband gain, which the
# bass band's power leads on music: the bands' gains cross it on the loud
# noise bursts (see _BURST below).
condition('Pre Compressor', r'^Singleband link (bass )?(above|below)( - band [34])?$',
          'AGC 2, four bands across the music, Drive 8, the music 20 dB down with a 0 dBFS noise burst of 200 ms '
          'every 2 s', '[Pre Compressor]\nAGC Type=AGC 2\n' + _AGC4, 'burst')
condition('Pre Compressor', r'^Link bass band on speech$',
          'AGC 2, two bands, Drive 8, the speech detection on and a synthetic talker',
          _AGC2 + 'Number of AGC2 bands=2\n' + SPEECH_ON, 'speech')
for _section in ('Spectrum Correction', 'Spectrum Bass Correction'):
    condition(_section, r'(on speech|kick time|recovery speed band|^Max boost)', 'a 6 dB correction, the speech detection on and '
              'a synthetic talker', correction(_section) + SPEECH_ON, 'speech')
    condition(_section, r'^(Abrupt change|Flat band tops|Silence)', 'a 6 dB correction, abrupt change protection on, '
              'silence thresholds at -6 dB and flat tops at 80 %',
              correction(_section, 'Abrupt change protection=1\n' + SILENCE_AND_TOPS))
    condition(_section, r'^Channel linking', 'a full-strength correction of up to 24 dB in bands 1 and 2',
              correction(_section, 'Max boost band 1=24\nMax boost band 2=24\nEffect strength band 1=1\n'
                                   'Effect strength band 2=1\n' + SILENCE_AND_TOPS))
# A band key of the two spectral corrections and of Natural Dynamics on the
# band input of its band, with nine bands: the correction of up to 6 dB at
# half strength, and the control the key's step runs under (the flat band
# tops on for a flat-top value, abrupt change protection and the silence
# thresholds for the silence speeds, a full-strength correction of up to
# 24 dB in the band for its channel linking, the speech detection for its
# speech reduction).
for _section in ('Spectrum Correction', 'Spectrum Bass Correction'):
    for _n in range(1, 10):
        _fix = correction(_section, 'Number of bands=9\n')
        for _pattern, _lines, _what in (
                (r'^Flat band tops value band %d$', 'Flat band tops=1\n', ', the flat band tops on'),
                (r'^Silence maximum (move to target|recovery) speed band %d$',
                 'Abrupt change protection=1\n' + SILENCE_AND_TOPS, ', abrupt change protection on, silence '
                 'thresholds at -6 dB and flat tops at 80 %%'),
                (r'^Channel linking band %d$', 'Max cut band {n}=-12\nMax boost band {n}=24\nEffect strength band {n}=1\n'
                 'Relative target band {n}=65536\n', ', band {n} at full strength, its target at +6 dB, from -12 to '
                 '+24 dB'),
                (r'^Reduce on speech band %d$', '', ', the speech detection on'),
                (r' band %d$', '', '')) + (
                # The Bass EQ's top band in use is corrected relative to the
                # bands below it only in the Dorin mode "1".
                ((r'^(Relative target|ITU-BS.1770) band %d$', 'Dorin mode=1\n',
                  ', the Dorin mode 1 (the bass bands relative to the top band)'),)
                if _section == 'Spectrum Bass Correction' else ()):
            for _form in ('speech',) if 'speech' in _what else BAND_FORMS:
                condition(_section, _pattern % _n, 'nine bands, a correction of up to 6 dB at half strength%s, %s' % (
                    _what.replace('%%', '%').replace('{n}', str(_n)), band_input(_n, _form)),
                    _fix + _lines.replace('{n}', str(_n)) + (SPEECH_ON if _form == 'speech' else ''),
                    band_input_kind(_section, _n, _form))
# The Bass EQ's channels part by more than a link of a few dB on the band
# input only where the correction follows the pulses at once: the relative
# kick time at 0.1 (the correction at sudden jumps ten times faster).
for _n in range(1, 9):
    for _form in BAND_FORMS:
        condition('Spectrum Bass Correction', r'^Channel linking band %d$' % _n,
                  'nine bands, a correction of up to 6 dB at half strength, band %d at full strength, its target at '
                  '+6 dB, from -12 to +24 dB, the relative kick time at 0.1, %s' % (_n, band_input(_n, _form)),
                  correction('Spectrum Bass Correction', 'Number of bands=9\nRelative kick time=0.1\n') +
                  'Max cut band {n}=-12\nMax boost band {n}=24\nEffect strength band {n}=1\n'
                  'Relative target band {n}=65536\n'.replace('{n}', str(_n)),
                  band_input_kind('Spectrum Bass Correction', _n, _form))
# The Bass EQ's kick time speeds the correction up at a sudden jump of a
# band's level: the pulses of band 4's band input, with band 4 at full
# strength, are such jumps.
for _form in BAND_FORMS:
    condition('Spectrum Bass Correction', r'^Relative kick time$',
              'nine bands, a correction of up to 6 dB at half strength, band 4 at full strength, its target at '
              '+6 dB, from -12 to +24 dB, %s' % band_input(4, _form),
              correction('Spectrum Bass Correction', 'Number of bands=9\n') +
              'Max cut band 4=-12\nMax boost band 4=24\nEffect strength band 4=1\nRelative target band 4=65536\n',
              band_input_kind('Spectrum Bass Correction', 4, _form))
for _n in range(1, 10):
    for _lines, _what in (('', ''), ('Global multiplier=4\n', ', Global multiplier 4')):
        condition('Natural Dynamics 2', r'^Flat band tops value band %d$' % _n, 'nine bands, the flat band tops on%s, '
                  '%s' % (_what, band_input(_n)), '[Natural Dynamics 2]\nNumber of bands=9\nFlat band tops=1\n' + _lines,
                  band_input_kind('Natural Dynamics 2', _n))
# A band's spectral balance compensation on the band input of its band,
# which turns that band down more than the others.
for _section in MB_TYPES:
    for _n in range(1, 10):
        for _type in MB_TYPES[_section]:
            condition(_section, r'^Band %d SBC ' % _n,
                      'Compressor Type=%s, nine bands, Drive 8, band %d alone from -30 dB, its compensation on from '
                      '100 %%, %s' % (_type, _n, band_input(_n)),
                      '[%s]\nCompressor Type=%s\nNumber of bands=9\nDrive=8\nThreshold level band %d=1024\n'
                      'Spectral Balance Compensation on=1\nBand %d SBC threshold=1\n' % (_section, _type, _n, _n),
                      band_input_kind(_section, _n))

condition('Common', r'^(Bass protection - Smoothe|Extra loudness - (Bass killer|Highs gap protection: Also|Highs priority$|'
          r'Legacy bass killer|New highs gap|Prioritize loud|Smoothe highs early)|Orvo)',
          'the clipper\'s legacy mode and music driven 3 times into a clip',
          '[Common]\nExtra loudness - Legacy mode from hell=1\n', 'clipped')
condition('Common', r'^Extra loudness - (Bass protection - Stage|New Bass Protection - Stage)',
          'the post-9.00 bass protection with its stages 1 and 3 on and music driven 3 times into a clip',
          '[Common]\nExtra loudness - New Bass Protection - Pre-9.00 legacy mode=0\n'
          'Extra loudness - New Bass Protection - Stage 1 clipping=1\nExtra loudness - New Bass Protection - Stage 3 clipping=1\n',
          'clipped')
DRIVEN = '[Common]\nPre amplifier=4\n'
condition('Common', r'^Extra loudness - Limit instead - ', 'the limiter form ("Run as limiter" on) and music driven 3 '
          'times into a clip', '[Common]\nExtra loudness - Run as limiter=1\n', 'clipped')
# The attack ramp runs at its full time only where the overshoot is bass; with
# the relative time for no bass at 1 it runs at that time everywhere.
condition('Common', r'^Extra loudness - Limit instead - Maximum limit attack time$', 'the limiter form at full '
          'relative times and a pre amplifier of 4',
          DRIVEN + 'Extra loudness - Run as limiter=1\nExtra loudness - Limit instead - Minimum relative times=1\n')
condition('Common', r'^(Bass protection - Allowed highs|Extra loudness - (Airy highs multiplier - short|Highs priority threshold|'
          r'Mids bass killer))', 'a pre amplifier of 4 and music driven 3 times into a clip', DRIVEN, 'clipped')
condition('Common', r'^Extra loudness - Bass shape - (Badness|Maximum)', 'the bass shape at full strength and music driven '
          '3 times into a clip', '[Common]\nExtra loudness - Bass shape - Strength=1\n', 'clipped')
condition('Common', r'^Extra loudness - Highs gap protection: Always$', 'the old highs gap protection (new one at 0), bass '
          'included, and music driven 3 times into a clip',
          '[Common]\nExtra loudness - New highs gap protection=0\nExtra loudness - Highs gap protection: Also do bass=1\n',
          'clipped')
condition('Common', r'^Extra loudness - Highs gap protection: Preemphasized$', 'the old highs gap protection in the legacy '
          'mode with the FM output on, a pre amplifier of 4 and music driven 3 times into a clip',
          DRIVEN + 'Extra loudness - Legacy mode from hell=1\nExtra loudness - Highs gap protection: Also do bass=1\n'
          'Extra loudness - New highs gap protection=0\n[FM Transmitter]\nEnabled=1\n', 'clipped')
condition('Common', r'^Extra loudness - Pre-limiter tones only threshold$', 'the pre-limiter on for tones only and music '
          'driven 3 times into a clip', '[Common]\nExtra loudness - Pre-limiter enabled=1\nExtra loudness - Pre-limiter tones only=1\n',
          'clipped')
condition('Common', r'^Extra loudness - New (bass gap protection total stages|highs gap protection - Highest highs vs lowest '
          r'highs pre-filter strength)', 'the clipper\'s legacy mode with bass gap protection and the bass shape at full '
          'strength, music driven 3 times into a clip',
          '[Common]\nExtra loudness - Legacy mode from hell=1\nExtra loudness - Highs gap protection: Also do bass=1\n'
          'Extra loudness - Bass shape - Strength=1\n', 'clipped')
condition('Common', r'^Extra loudness - New Bass Protection - Pre-9.00 legacy mode$', 'the clipper\'s legacy mode, a pre '
          'amplifier of 4 and music driven 3 times into a clip', DRIVEN + 'Extra loudness - Legacy mode from hell=1\n', 'clipped')
condition('Stereo', r'^Stereo Boost - Never reduce below original level$', 'a stereo boost strength and multiplier of 0.1',
          '[Stereo]\nStereo Boost strength=0.1\nStereo Boost multiplier=0.1\n')
condition('Stereo', r'^Stereo Boost maximum amplification$', 'a mono input and a stereo boost strength and multiplier of 4',
          '[Stereo]\nStereo Boost strength=4\nStereo Boost multiplier=4\n', 'mono')
# The phase-inversion fix engages after five seconds of a measured phase
# offset above its sensitivity: on seven seconds of antiphase music, and
# for the sensitivity on music inverted 4 dB down (139 degrees: above 126,
# below the exported 155).
condition('Stereo', r'^Auto-detect and fix phase inversion$', 'seven seconds of antiphase music', '', 'antiphase')
condition('Stereo', r'^Auto detect and fix phase inversion - sensitivity$',
          'the fix on and seven seconds of music inverted 4 dB down on the right',
          '[Stereo]\nAuto-detect and fix phase inversion=1\n', 'antiphase-quieter')
# The hole filler's lossy-material score rises on band-limited music (the
# knee of its sorted spectrum at the codec's cutoff); the highs generator
# starts at the cutoff the delossifier finds there.
condition('Delossifier', r'^Spectral hole filler - ', 'band-limited music as a codec leaves it', '', 'lossy')
condition('Zivodiva Ridid', r'^Highpass filter follows Delossifier$',
          'the delossifier on and band-limited music as a codec leaves it', '[Delossifier]\nEnabled=1\n', 'lossy')
condition('FM Transmitter', r'^(Output is pre-emphasized|Non-phase linear de-emphasis)$', 'the FM output on without the stereo and RDS encoders',
          '[FM Transmitter]\nRDS encoder enabled=0\nRDS2 encoder enabled=0\nStereo encoder enabled=0\n')
condition('Lossy compression output optimization', r'^Optimize clipper', 'the clipper\'s legacy mode, a pre amplifier of 4 '
          'and music driven 3 times into a clip', DRIVEN + 'Extra loudness - Legacy mode from hell=1\n', 'clipped')
condition('Final Limiter', r'^Reduced CPU processing$', 'the pre-limiter off, a pre-amp of 4 and music driven 3 times into a clip',
          '[Final Limiter]\nPre-limiter enabled=0\nPre-amp=4\n', 'clipped')
condition('FM Hiss', r'^FM delay$', 'the music 30 dB down', '', 'quiet')
condition('Common', r'^Hard limit - difference$', 'the hard limit on and music driven 3 times into a clip',
          '[Common]\nHard limit output=1\n', 'clipped')
condition('Common', r'^True peak (limit|ceiling)$', 'the true-peak limit on and music driven 3 times into a clip',
          '[Common]\nTrue peak limit=1\n', 'clipped')
condition('Common', r'^Stream - Mono bass upto', 'the streaming mono bass on', '[Common]\nStream - Mono bass=1\n')
# The controlled distortion lets the clipper distort more where it clips:
# on music driven 3 times into a clip.
condition('Common', r'^Extra loudness - Controlled Distortion( -|$| Enabled$)', 'the controlled distortion on and music '
          'driven 3 times into a clip', '[Common]\nExtra loudness - Controlled Distortion Enabled=1\n', 'clipped')
# The Dynamic style's attack window moves its centre with the window on.
condition('Singleband Compressor 2', r'^Adaptive - Window center speed$', 'Compressor Type Dynamic, its window on at 6 '
          'dB, threshold 4096, Drive 4', '[Singleband Compressor 2]\nCompressor Type=Dynamic\nWindow=6\n'
          'Threshold level=4096\nSingleband Drive=4\n')
# A point of the distortion curve raises the clipper's ceiling where it lies
# above the curve's floor ("Base"): with the distortion on at the lowest base.
condition('Common', r'^PER \d+ Hz$', 'the controlled distortion on at base 0 and music driven 3 times into a clip',
          '[Common]\nExtra loudness - Controlled Distortion Enabled=1\nExtra loudness - Controlled Distortion - Base=0\n',
          'clipped')
# The Analog style's maximum ratio sits at its position above the threshold
# only with a maximum ratio above 1 (the export's).
condition('Post Agc Compressor', r'^Ratio Max position$', 'a maximum ratio of 20 and a relative threshold of 0.5',
          '[Post Agc Compressor]\nRatio Max=20\nRelative threshold level=0.5\n')

# A band key of the two multiband compressors under the control its step
# runs with, in band N alone (each type, nine bands, Drive 8, the band from
# -30 dB; then the same with the input 12 dB up): the square window with a
# window, the escape strength with a raised Ravivi gate, the green line's
# release with its soft gate and a hold below "infinite", the limiter's
# release with a limit level.
_UP_LINES = '[Common]\nPre amplifier=4\n'


def band_condition(prefix, lines, what, kind='music', sections=tuple(MB_TYPES), types=None, ups=(False, True)):
    for section in sections:
        for n in range(1, 10):
            for t in types or MB_TYPES[section]:
                for up in ups:
                    label = 'Compressor Type=%s, nine bands, Drive 8, band %d threshold -30 dB, %s%s' % (
                        t, n, what, _UP if up else '')
                    text = '[%s]\nCompressor Type=%s\nNumber of bands=9\nDrive=8\nThreshold level band %d=1024\n%s%s' % (
                        section, t, n, lines.replace('{n}', str(n)), _UP_LINES if up else '')
                    condition(section, r'^%s band %d$' % (re.escape(prefix), n), label, text, kind)
                # Then on the band input of band N instead of the music, the
                # band from -30 dB and at its factory threshold.
                if kind == 'music':
                    for form in BAND_FORMS:
                        for low in (True, False):
                            label = 'Compressor Type=%s, nine bands, Drive 8, band %d %s, %s, %s' % (
                                t, n, 'threshold -30 dB' if low else 'at its factory threshold', what,
                                band_input(n, form))
                            text = '[%s]\nCompressor Type=%s\nNumber of bands=9\nDrive=8\n%s%s' % (
                                section, t, 'Threshold level band %d=1024\n' % n if low else '',
                                lines.replace('{n}', str(n)))
                            condition(section, r'^%s band %d$' % (re.escape(prefix), n), label, text,
                                      band_input_kind(section, n, form))


band_condition('Adaptive - Square window', 'Window band {n}=6\n', 'its window on at 6 dB')
band_condition('Adaptive - Ravivi escape strength', 'Adaptive - Ravivi gate band {n}=0.9\n', 'its Ravivi gate at 0.9')
band_condition('Adaptive - Green line release time', 'Adaptive - Green line soft gate band {n}=0.5\n'
               'Adaptive - Green line hold time band {n}=1\n', 'its green line soft gate at 0.5 and a hold of 1')
band_condition('Limiter Maximum Release (time to rise 10 dB in ms)', 'Limit level band {n}=8192\n',
               'its limit level at -12 dB')
# The loud burst input: the music 20 dB down with 200 ms of white noise at
# 0 dBFS every 2 s (music_excerpt's 'burst').
_BURST = 'the music 20 dB down with a 0 dBFS noise burst of 200 ms every 2 s'
# The Digital type's loud burst protection acts on a burst, a fall of the
# band's fast gain by "Loud burst minimum drop" between two blocks, with
# "Fast Attack enabled" on; the attack excess where a burst rises faster than
# the band's limited attack speed lets its gain follow.
for _prefix in ('Fast Attack', 'Fast Attack Ratio', 'Fast Attack enabled', 'Fast Release speedup',
                'Loud burst minimum drop'):
    band_condition(_prefix, 'Fast Attack enabled band {n}=1\n', 'its fast attack on, ' + _BURST, 'burst',
                   sections=('Multiband Compressor 3',), types=('Old',), ups=(False,))
for _prefix in ('Attack Oil Temperature Effect', 'Attack Oil Temperature Rise Speed'):
    band_condition(_prefix, 'Max Attack Speed band {n}=2\n', 'its attack speed limited to 2, ' + _BURST, 'burst',
                   ups=(False,))
# The single-band compressors' Digital type and its loud burst protection,
# their attack and release excess against a limited speed, on the bursts.
for _section, _low in (('Post Agc Compressor', 'Relative threshold level=0.5\n'),
                       ('Singleband Compressor 2', 'Threshold level=4096\nSingleband Drive=4\n')):
    for _lines, _what in ((_low, 'low threshold'), ('', 'its factory threshold')):
        condition(_section, r'^(Fast Attack( Ratio| enabled)?|Fast Release speedup|Loud burst minimum drop band 10)$',
                  'Compressor Type=Old, %s, fast attack on, %s' % (_what, _BURST),
                  '[%s]\nCompressor Type=Old\n%sFast Attack enabled=1\n' % (_section, _lines), 'burst')
    if _section == 'Post Agc Compressor':
        # After the AGC a burst rises less above the compressor's level: it
        # trips the protection only from the lowest relative threshold, at a
        # fast attack ratio of 1.2 and the least minimum drop.
        condition(_section, r'^(Fast Attack( Ratio| enabled)?|Fast Release speedup|Loud burst minimum drop band 10)$',
                  'Compressor Type=Old, its lowest relative threshold, fast attack on at ratio 1.2, a loud burst '
                  'minimum drop of 1, ' + _BURST, '[%s]\nCompressor Type=Old\nRelative threshold level=0.088388346\n'
                  'Fast Attack enabled=1\nFast Attack Ratio=1.2\nLoud burst minimum drop band 10=1\n' % _section, 'burst')
    for _type in ('Old', 'New') if _section == 'Post Agc Compressor' else ('Dynamic', 'New', 'Old'):
        condition(_section, r'^Attack Oil Temperature (Effect|Rise Speed)$',
                  'Compressor Type=%s, low threshold, attack speed limited to 2, %s' % (_type, _BURST),
                  '[%s]\nCompressor Type=%s\n%sMax Attack Speed=2\n' % (_section, _type, _low), 'burst')
        condition(_section, r'^Release Oil Temperature (Effect|Rise Speed)$',
                  'Compressor Type=%s, low threshold, release speed limited to 2, its excess effect at 0.5, %s'
                  % (_type, _BURST), '[%s]\nCompressor Type=%s\n%sMax Release Speed=2\n'
                  'Release Oil Temperature Effect=0.5\n' % (_section, _type, _low), 'burst')
# Natural Dynamics' band engines compress on the bursts: their look-ahead
# shapes the gain there.
condition('Natural Dynamics 2', r'^Look-ahead time band \d$', _BURST, '', 'burst')
condition('Natural Dynamics 2', r'^Look-ahead time band \d$', 'peak detection in every band, ' + _BURST, _ND_PEAK,
          'burst')
condition('Natural Dynamics 2', r'^Look-ahead time band \d$', 'peak detection in every band, the input 12 dB up '
          '(Pre amplifier 4), ' + _BURST, _ND_PEAK + '[Common]\nPre amplifier=4\n', 'burst')
# The bass bands of the music reach their engines' threshold on five
# seconds only from further up: band 2 at 15.6 dB, band 3 at 18 dB.
for _gain, _db in (('6', '15.6'), ('8', '18')):
    condition('Natural Dynamics 2', r'^Look-ahead time band \d$', 'the input %s dB up (Pre amplifier %s)' % (_db, _gain),
              '[Common]\nPre amplifier=%s\n' % _gain)

# The output filter's side-chain high-pass acts on the dynamics while the
# high-pass runs phase linear (late): the AGC measures the music with its
# bass below 150 Hz; the offsets act with the side-chain switch on. The post
# filter is the late pass at LP2 ETC, after the stages that add low content.
_SIDE_CHAIN = '[Pre Compressor]\nEnabled=1\nAGC Type=AGC 1\n[Output Filter]\nEnabled=1\nHighpass filter=150\n' \
              'Highpass filter linearity=Yes\n'
condition('Output Filter', r'^Highpass in side chains$', 'the AGC on and the high-pass phase linear at 150 Hz',
          _SIDE_CHAIN)
# Their cuts fall on the transform's bins: at 145 Hz an offset of 5 Hz or
# more moves Natural Dynamics' cut down by a bin.
condition('Output Filter', r'^Highpass in side chain offset', 'the AGC and Natural Dynamics on, the high-pass phase '
          'linear at 145 Hz, the side chains high-passed',
          _SIDE_CHAIN.replace('Highpass filter=150', 'Highpass filter=145') +
          'Highpass in side chains=1\n[Natural Dynamics 2]\nEnabled=1\n')
condition('Output Filter', r'^Highpass post filter', 'the output filter on at 80 Hz and the post filter on',
          '[Output Filter]\nEnabled=1\nHighpass filter=80\nHighpass post filter=1\n')
# The FM form of the lossy-codec protection acts on the FM output without its
# own pre-emphasis, clipped; the HD output's clipper drive with the clipper
# on; the clean-up clipping's legacy method on the FM composite path with a
# band split (Multiband 1) in the chain.
_FM_FLAT = '[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\nPre-emphasize=0\n' \
           'Stereo encoder enabled=0\n'
condition('Lossy compression output optimization', r'^Enabled FM$', 'the FM output flat and clipped, a time of 25 us',
          _FM_FLAT + '[Lossy compression output optimization]\nSpike Protation pre-emphasis time FM=25\n')
condition('Lossy compression output optimization', r'^Spike Protation pre-emphasis time FM$',
          'the FM output flat and clipped, its protection on',
          _FM_FLAT + '[Lossy compression output optimization]\nEnabled FM=1\n')
condition('Common', r'^Relative loudness for non-FM$', 'the clipper on', '[Common]\nExtra loudness - Enabled=1\n')

# A parametric band of the equaliser and of the L-R reverb filters only with
# a gain: each band again at +6 dB around 1 kHz (the LF bands at 100 Hz, the
# HF band at 8 kHz), its own frequency or Q swept there.
for _section in ('Equalizer', 'Stereo L-R Reverb'):
    for _n in range(1, 7):
        condition(_section, r'^Parametric equalizer (Q|frequency) %d$' % _n,
                  'the parametric mode, band %d at +6 dB around 1 kHz' % _n,
                  '[%s]\nUse parametric equalizer=1\nParametric equalizer gain %d=6\n'
                  'Parametric equalizer frequency %d=1000\n' % (_section, _n, _n))
    condition(_section, r'^Parametric equalizer LF (Q|frequency)$', 'the parametric mode, the LF band at +6 dB around 100 Hz',
              '[%s]\nUse parametric equalizer=1\nParametric equalizer LF gain=6\nParametric equalizer LF frequency=100\n'
              % _section)
    condition(_section, r'^Parametric equalizer HF (Q|frequency)$', 'the parametric mode, the HF band at +6 dB around 8 kHz',
              '[%s]\nUse parametric equalizer=1\nParametric equalizer HF gain=6\nParametric equalizer HF frequency=8000\n'
              % _section)
    condition(_section, r'^Parametric equalizer LF slope( frequency)?$', 'the parametric mode, the LF slope at +6 dB from 100 Hz',
              '[%s]\nUse parametric equalizer=1\nParametric equalizer LF slope gain=6\n'
              'Parametric equalizer LF slope frequency=100\n' % _section)
condition('Stereo L-R Reverb', r'^Use parametric equalizer$', 'band 1 at +6 dB around 1 kHz',
          '[Stereo L-R Reverb]\nParametric equalizer gain 1=6\nParametric equalizer frequency 1=1000\n')
condition('True Bass', r'^Parametric equalizer (Q|frequency) 1$', 'the Sub Bass Boost in its parametric mode, a drawn '
          'curve, compressor strength 3 from -24 dB',
          SUB_BASS_CURVE + 'Use parametric equalizer=1\nCompressor Effect strength=3\nThreshold=2048\n')
# The current AGC's further bands, windows, overload test, legacy mode,
# release gate and wideband links, with four bands across the music at
# Drive 8: on the bursts (a sudden rise in every band), on the music falling
# by 30 dB half way and with the input 12 dB up.
_WINDOWS = 'Bass band window=6\nWindow=6\nWindow - band 4=6\nWindow - band 5=6\n'
_HALF_LIFE = ('Bass band window inside half-life=1\nWindow inside half-life=1\nWindow inside half-life - band 4=1\n'
              'Window inside half-life - band 5=1\n')
_AGC_INPUTS = (('', '', 'music'), (', ' + _BURST, '', 'burst'), (', ' + _DROP, '', 'drop'),
               (_UP, '[Common]\nPre amplifier=4\n', 'music'))
_AGC_RELEASE_GATE = 'Gate level=8192\nRelease Gate Stop=2048\n' + ''.join(
    'Release Gate dynamic move to target speed band %d=0.5\nRelease Gate maximum move to target speed band %d=6\n'
    'Release Gate target level hold time band %d=0.5\n' % (b, b, b) for b in range(1, 5))
for _type in ('AGC 2', 'Adaptive'):
    for _what, _up, _kind in _AGC_INPUTS:
        _four = '[Pre Compressor]\nAGC Type=%s\n' % _type + _AGC4
        condition('Pre Compressor', r'^(Attack|Release) - Band \d$|^Max (Attack|Release) Speed - Band \d$|'
                  r'^Channel linking - band \d$', '%s, four bands across the music, Drive 8%s' % (_type, _what),
                  _four + _up, _kind)
        condition('Pre Compressor', r'^Adaptive - (Square window|Window center speed) band \d$|window inside|'
                  r'^Window inside', '%s, four bands across the music, Drive 8, every band\'s window on at 6 dB with a '
                  '1 s half-life%s' % (_type, _what), _four + _WINDOWS + _HALF_LIFE + _up, _kind)
        condition('Pre Compressor', r'^Release Gate (dynamic move|maximum move|target level)',
                  '%s, four bands across the music, Drive 8, the release gate from -24 to -12 dB moving to its target '
                  'and holding it%s' % (_type, _what), _four + _AGC_RELEASE_GATE + _up, _kind)
        condition('Pre Compressor', r'^RMS\^2 (attack|release) compensation$',
                  '%s, four bands across the music, Drive 8, its legacy mode on%s' % (_type, _what),
                  _four + 'Legacy mode=1\n' + _up, _kind)
        condition('Pre Compressor', r'^Singleband link (above|below)( - band \d)?$|^Singleband link bass',
                  '%s, four bands across the music, Drive 8%s' % (_type, _what), _four + _up, _kind)
    for _n in range(1, 5):
        for _what, _up, _kind in _AGC_INPUTS:
            condition('Pre Compressor', r'^Adaptive - Vavazadoruvo (speed|offset) band %d$' % _n,
                      '%s, four bands across the music, Drive 8, band %d\'s overload test at offset 2%s'
                      % (_type, _n, _what), '[Pre Compressor]\nAGC Type=%s\n' % _type + _AGC4 +
                      'Adaptive - Vavazadoruvo offset band %d=2\n' % _n + _up, _kind)
# The legacy AGC's limiters, matrix and lifts on the bursts and from 12 dB up.
for _what, _up, _kind in _AGC_INPUTS:
    condition('Pre Compressor', r'^(Attack|Decay) speed - Band \d$|^Channel separation$|^Matrix mode channel hmax|'
              r'^New style (bass|highs) AGC - maximum|^Ratio DB style$|^Relative maximum volume of very highs$|'
              r'^Remove remaining peaks in mono$', 'AGC 1, three bands, Drive 8, matrix mode and the new style bass '
              'and highs AGC on' + _what, '[Pre Compressor]\nAGC Type=AGC 1\nNumber of AGC bands=3\nDrive=8\n'
              'Matrix mode=1\nNew style bass AGC=1\nNew style highs AGC=1\n' + _up, _kind)
# The legacy AGC's gate follows the pre amplifier with the switch on: with
# a pre amplifier of 4 and a gate the music crosses.
condition('Pre Compressor', r'^Gating based on volume before Pre Amp$', 'AGC 1, three bands, Drive 8, matrix mode and '
          'the new style bass and highs AGC on, a gating level of 50000 and a pre amplifier of 4',
          '[Pre Compressor]\nAGC Type=AGC 1\nNumber of AGC bands=3\nDrive=8\nMatrix mode=1\nNew style bass AGC=1\n'
          'New style highs AGC=1\nGating level=50000\n[Common]\nPre amplifier=4\n')
# The Dynamic style's limiter, overload test and window of the wideband
# compressor, its progressive ratio's updated form and the RMS detector's
# compensations.
_SC2 = '[Singleband Compressor 2]\nCompressor Type=Dynamic\nThreshold level=4096\nSingleband Drive=4\n'
for _what, _up, _kind in _AGC_INPUTS:
    condition('Singleband Compressor 2', r'^Adaptive - Limiter', 'Compressor Type Dynamic, threshold 4096, Drive 4, '
              'the traditional limiter at offset 4' + _what, _SC2 + 'Legacy limiter=3\nAdaptive - Limiter offset=4\n' + _up,
              _kind)
    condition('Singleband Compressor 2', r'^Adaptive - Vavazadoruvo', 'Compressor Type Dynamic, threshold 4096, Drive 4, '
              'the overload test at offset 2' + _what, _SC2 + 'Adaptive - Vavazadoruvo offset=2\n' + _up, _kind)
    condition('Singleband Compressor 2', r'^Adaptive - Square window$', 'Compressor Type Dynamic, threshold 4096, Drive 4, '
              'its window on at 6 dB' + _what, _SC2 + 'Window=6\n' + _up, _kind)
    for _section, _low in (('Post Agc Compressor', 'Relative threshold level=0.5\n'),
                           ('Singleband Compressor 2', 'Threshold level=4096\nSingleband Drive=4\n')):
        for _det in ('RMS (real RMS)', 'RMS (real RMS white noise compensated)'):
            condition(_section, r'^RMS\^2 ', 'Compressor Type New, low threshold, Detection type %s, RMS size 20 ms%s'
                      % (_det, _what), '[%s]\nCompressor Type=New\n%sDetection type=%s\nRMS size (ms)=20\n'
                      % (_section, _low, _det) + _up, _kind)
# The overload test's speed-up exceeds 1 only where the attack time is long
# against the offset's square times its speed: at an attack of 300 ms and a
# speed of 0.5.
condition('Singleband Compressor 2', r'^Adaptive - Vavazadoruvo (offset|speed)$', 'Compressor Type Dynamic, threshold '
          '4096, Drive 4, an attack of 300 ms, the overload test at offset 2 and speed 0.5, ' + _BURST,
          _SC2 + 'Attack (time to drop 86%% in ms)=300\nAdaptive - Vavazadoruvo offset=2\n'
          'Adaptive - Vavazadoruvo speed=0.5\n', 'burst')
condition('Singleband Compressor 2', r'^Ratio progressive __UPDATED__$', 'the progressive ratio on, ratio max 20, '
          'threshold 4096, Drive 4', '[Singleband Compressor 2]\nRatio progressive=1\nRatio Max=20\n'
          'Threshold level=4096\nSingleband Drive=4\n')
for _what, _up, _kind in _AGC_INPUTS:
    condition('Low Level Boost', r'^RMS\^2 ', 'its legacy mode on, RMS size 20 ms' + _what,
              '[Low Level Boost]\nLegacy mode=1\nRMS size (ms)=20\n' + _up, _kind)
    condition('Low Level Boost', r'^(Channel linking|Max Attack Speed)$', 'RMS size 20 ms' + _what,
              '[Low Level Boost]\nRMS size (ms)=20\n' + _up, _kind)
# The traditional limiter's clip level of a Dynamic (Full) band on the bursts.
for _n in range(1, 10):
    for _type in MB_TYPES['Multiband Compressor 5']:
        condition('Multiband Compressor 5', r'^Clip level band %d$' % _n, 'Compressor Type=%s, nine bands, Drive 8, '
                  'band %d from -30 dB, limiter type 3, %s, the input 12 dB up (Pre amplifier 4)' % (_type, _n, _BURST),
                  '[Multiband Compressor 5]\nCompressor Type=%s\nNumber of bands=9\nDrive=8\nThreshold level band %d=1024\n'
                  'Legacy limiter %d=3\n[Common]\nPre amplifier=4\n' % (_type, _n, _n), 'burst')
# A band's jump of far more than 12 dB: the bursts on the quiet music, the
# input 12 dB up. The RMS^2 attack slowdown divides a rising RMS band's
# power step above its level ratio; the traditional limiter's attack acts
# on the bursts that reach it from -30 dB; the green line of a fully
# adaptive band holds and releases its gate where the band falls below the
# soft gate between the bursts.
for _section in MB_TYPES:
    for _n in range(1, 10):
        _head = '[%s]\nNumber of bands=9\nDrive=8\n' % _section
        condition(_section, r'^RMS\^2 attack slowdown above band %d$' % _n,
                  'Compressor Type=New, nine bands, Drive 8, band %d from -30 dB, RMS detection, %s, the input 12 dB up '
                  '(Pre amplifier 4)' % (_n, _BURST),
                  _head + 'Compressor Type=New\nThreshold level band %d=1024\nDetection type band %d=RMS (real RMS)\n'
                  '[Common]\nPre amplifier=4\n' % (_n, _n), 'burst')
        condition(_section, r'^Adaptive - Limiter attack speed band %d$' % _n,
                  'Compressor Type=Dynamic, nine bands, Drive 8, band %d from -30 dB, the traditional limiter at offset 4, '
                  '%s' % (_n, _BURST),
                  _head + 'Compressor Type=Dynamic\nThreshold level band %d=1024\nLegacy limiter %d=3\n'
                  'Adaptive - Limiter offset band %d=4\n' % (_n, _n, _n), 'burst')
for _n in range(1, 10):
    for _pattern, _lines, _what in (('hold', '', ''), ('release', 'Adaptive - Green line hold time band %d=1\n' % _n,
                                                           ' and a hold of 1')):
        condition('Multiband Compressor 5', r'^Adaptive - Green line %s time band %d$' % (_pattern, _n),
                  'Compressor Type=Dynamic (Full), nine bands, Drive 8, band %d at its factory threshold, its green line '
                  'soft gate at 0.5%s, %s' % (_n, _what, _BURST),
                  '[Multiband Compressor 5]\nCompressor Type=Dynamic (Full)\nNumber of bands=9\nDrive=8\n'
                  'Adaptive - Green line soft gate band %d=0.5\n%s' % (_n, _lines), 'burst')
# The speech detection steers the AGC's and the True Bass's reduction on
# speech: both on, on a synthetic talker.
condition('Speech Detection', r'', 'the True Bass on, AGC 2 at Drive 8 with its reduction on speech at 0.5, a synthetic '
          'talker', '[True Bass]\nEnabled=1\n[Pre Compressor]\nEnabled=1\nAGC Type=AGC 2\nDrive=8\n'
          'Reduction on speech=0.5\n', 'speech')
for _section in ('Bass Exciter', 'Natural Dynamics 2'):
    condition(_section, r'^Reduce on speech$', 'the speech detection on and a synthetic talker', SPEECH_ON, 'speech')
# The Quick adjust factors scale the multiband compressors, the True Bass and
# the bass boosts.
condition('Quick adjust', r'', 'Multiband Compressor 5 on with nine bands at Drive 8',
          '[Multiband Compressor 5]\nEnabled=1\nNumber of bands=9\nDrive=8\n')
condition('Quick adjust', r'', 'Multiband Compressor 3 on with nine bands at Drive 8',
          '[Multiband Compressor 3]\nEnabled=1\nNumber of bands=9\nDrive=8\n')
condition('Quick adjust', r'^Bass In Your Face$', 'the True Bass on', '[True Bass]\nEnabled=1\n')
condition('Quick adjust', r'^Bass harmonics$', 'the Bass Boost on', '[Bass Boost]\nEnabled=1\n')
condition('Quick adjust', r'^Bass harmonics$', 'the Bass Boost on in its legacy mode',
          '[Bass Boost]\nEnabled=1\nLegacy Bass Boost mode=1\n')
condition('Quick adjust', r'^Loudness$', 'the clipper on', '[Common]\nExtra loudness - Enabled=1\n')
# Further single conditions: the BS.412 mono bass with its switch, the
# declipper's type 4 margin at type 4, the output filter's recursive
# high-pass with the linear phase off, its "Auto" at a short latency, the
# highs exciter's place with a multiband compressor between, the Bass EQ's
# third band's link with nine bands.
condition('BS412', r'^Mono bass upto frequency$', 'the mono bass on', '[BS412]\nMono bass=1\n')
condition('Declipper', r'^Declip if type 4 long term margin$', 'the declip type 4 and music driven 3 times into a clip',
          '[Declipper]\nDeclip if (type)=4\n', 'clipped')
condition('Output Filter', r'^Non-phase-linear highpass filter order$', 'the high-pass at 80 Hz, not phase linear',
          '[Output Filter]\nHighpass filter=80\nHighpass filter linearity=No\n')
condition('Output Filter', r'^Highpass filter linearity$', 'the high-pass at 80 Hz and a latency of 512 samples',
          '[Output Filter]\nHighpass filter=80\n[Common]\nLatency (samples)=512\n')
condition('Highs Exciter', r'^Place in chain$', 'a multiband compressor on', MULTIBAND_ON)
# The AM pre-emphasis curve reaches the output through the AM output's own
# pre-emphasis switch, which it makes active.
condition('AM Transmitter', r'^AM modified 75us Pre-emphasis$', 'the AM output and its output pre-emphasis on',
          '[AM Transmitter]\nAM Enabled=1\nPre-emphasized AM output=1\n[Common]\nExtra loudness - Enabled=1\n')
# The hot compressor's progressive ratio bends its curve where the ratio
# is steep: at 20.
condition('BS412', r'^Hot Compressor Ratio progressive$', 'the FM output on and the hot compressor at ratio 20',
          '[FM Transmitter]\nEnabled=1\n[Common]\nExtra loudness - Enabled=1\n[BS412]\nHot Compressor Ratio=20\n')
# The look-ahead share of the limiter's release is read by the "Normal
# (infinite ratio)" limiter only.
condition('Singleband Compressor 2', r'^Limit speed to the future$', 'Compressor Type Dynamic, threshold 4096, '
          'Drive 4, the Normal (infinite ratio) limiter at -12 dB',
          '[Singleband Compressor 2]\nCompressor Type=Dynamic\nThreshold level=4096\nSingleband Drive=4\n'
          'Limit level=8192\nLegacy limiter=0\n')
# The Low Level Boost's channel link shows where its two channels' lifts
# part (a quiet input, one side lower), its attack limit on the bursts.
condition('Low Level Boost', r'^Channel linking$', 'the music 30 dB down, its right channel 12 dB further down', '',
          'quiet-lopsided')
condition('Low Level Boost', r'^Max Attack Speed$', 'the music 20 dB down with noise bursts at 0 dBFS', '', 'burst')
# The constant channel sum acts where the linked channels' gains part.
condition('Singleband Compressor 2', r'^Keep sum of channels constant$', 'Compressor Type Dynamic, threshold 4096, '
          'Drive 4, channel linking 4 dB',
          '[Singleband Compressor 2]\nCompressor Type=Dynamic\nThreshold level=4096\nSingleband Drive=4\n'
          'Channel linking=4\n')
# The declipper's neighbourhood check clears labels on the clipped music
# only with its margin at 0; the old wideband compressor's normal style
# moves its gain at a maximum volume of 4.
condition('Declipper', r'^Clipped if below short term margin Enabled$', 'the short-term margin at 0 and music driven '
          '3 times into a clip', '[Declipper]\nClipped if below short term margin=0\n', 'clipped')
condition('Singleband Compressor', r'^Decay speed$', 'the RMS style off, maximum volume 4',
          '[Singleband Compressor]\nAGC RMS style Enabled=0\nMaximum volume=4\n')
# The curves' top point (23,281 Hz) lies above the 22,050 Hz of the 44.1 kHz
# music and below the 24 kHz of a 48 kHz input.
for _section in ('Equalizer', 'Phase Equalizer', 'Stereo L-R Reverb'):
    condition(_section, r'^PEQ 23281 Hz$', 'a 48 kHz input', '', 'rate48')
condition('Pre Compressor', r'^PEQ 23281 Hz$', 'Adaptive, four bands, Drive 8, sudden drop protection on, a 48 kHz '
          'input', '[Pre Compressor]\nAGC Type=Adaptive\nNumber of AGC2 bands=4\nDrive=8\n' + _SDP, 'rate48')
condition('Post Agc Compressor', r'^PEQ 23281 Hz$', 'relative threshold 0.5, a 48 kHz input',
          '[Post Agc Compressor]\nRelative threshold level=0.5\n', 'rate48')
condition('Singleband Compressor 2', r'^PEQ 23281 Hz$', 'threshold 4096, Drive 4, a 48 kHz input',
          '[Singleband Compressor 2]\nThreshold level=4096\nSingleband Drive=4\n', 'rate48')
condition('Low Level Boost', r'^PEQ (22584|23281) Hz$', 'RMS size 20 ms, a 48 kHz input',
          '[Low Level Boost]\nRMS size (ms)=20\n', 'rate48')
condition('True Bass', r'^PEQ 23281 Hz$', 'the Sub Bass Boost compressor at strength 3 from -24 dB, a 48 kHz input',
          '[True Bass]\nCompressor Effect strength=3\nThreshold=2048\n', 'rate48')
# The distortion curve's top point has a bin only at the 48 kHz rate.
condition('Common', r'^PER 23281 Hz$', 'a 48 kHz input', '', 'rate48')
# The RF mask limiter and the clip of demodulated peaks act in the composite
# clipping, which shapes the program output too once the stereo encoder runs
# behind it.
COMPOSITE_ON = '[BS412]\nUse composite clipping=1\n[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n'
condition('Common', r'^Extra loudness - Zezararoze', 'the composite clipping and the stereo encoder on', COMPOSITE_ON)
# The Auto EQ's band 2 asks for more boost only with its target raised.
condition('Spectrum Correction', r'^Max boost band 2$', 'a 6 dB correction, band 2 at full strength with its target '
          'at +12 dB', correction('Spectrum Correction', 'Effect strength band 2=1\nRelative target band 2=131072\n'))
# The flat band tops act once their values lie above the factory 0.5.
condition('Pre Compressor', r'^Flat band tops$', 'AGC 2, four bands, Drive 8, sudden jump and drop protection, '
          'matrix mode and the flat band tops values at 0.95', '[Pre Compressor]\nAGC Type=AGC 2\nNumber of AGC2 '
          'bands=4\nDrive=8\nSudden Jump Protection=1\nMatrix mode 2=1\n' + ''.join(
              'Flat band tops value band %d=0.95\n' % b for b in range(1, 5)) + _SDP)
# The pre-emphasis limiter's blend knee acts on sibilants over the de-esser
# limit of the pre-emphasised FM output.
condition('Common', r'^Extra loudness - De-esser slope$', 'the FM output with its pre-emphasis, the de-esser limit at '
          '16384 and the synthetic talker', '[FM Transmitter]\nEnabled=1\nPre-emphasize=1\n[Common]\nExtra '
          'loudness - De-esser limit=16384\n', 'speech')
condition('BS412', r'^Compposite clipping - Clip demodulated peaks at$', 'the composite clipping, its clip of '
          'demodulated peaks, the RF mask limiter and the stereo encoder on', '[BS412]\nUse composite clipping=1\n'
          'Composite clipper - Clip demodulated peaks=1\n[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n'
          '[Common]\nExtra loudness - Zezararoze enabled=1\n')
# The composite clipper's switch, its clip of demodulated peaks, its low and
# high frequencies' method and its strictness act through the clipper, whose
# gain reduction follows the composite clipping's once the RF mask limiter
# runs: they shape the program output as well as the multiplex.
condition('BS412', r"^(Use composite clipping|Composite clipper - Clip demodulated peaks|Composite clipping - "
          r"(Also for high frequencies|Not for low frequencies|Extra loudness - Orvo's clipping strictness))$",
          'the composite clipping, the clipper with the RF mask limiter and the stereo encoder on',
          COMPOSITE_ON + '[Common]\nExtra loudness - Enabled=1\nExtra loudness - Zezararoze enabled=1\n')
# The stereo check's two levels: the talker's voice is mono, the bed under it
# is not.
condition('Speech Detection', r'^Stereo level (voice below|music above)$', 'the True Bass on, AGC 2 at Drive 8 with '
          'its reduction on speech at 0.5, a synthetic talker over the music 30 dB down',
          '[True Bass]\nEnabled=1\n[Pre Compressor]\nEnabled=1\nAGC Type=AGC 2\nDrive=8\nReduction on speech=0.5\n',
          'speech-bed')
condition('Spectrum Bass Correction', r'^Channel linking band \d$', 'nine bands, a full-strength correction of up to '
          '24 dB in bands 1 to 4', correction('Spectrum Bass Correction', 'Number of bands=9\n' + ''.join(
              'Max boost band %d=24\nEffect strength band %d=1\n' % (b, b) for b in range(1, 5)) + SILENCE_AND_TOPS))

# The bass smoothing of the peak detection lengthens the smoothing of a band
# centred below its band's "Peak bass detection" (400 Hz at most): bands 3
# to 8 of Multiband Compressor 3 and 4 to 8 of Natural Dynamics lie above it
# at the factory frequencies and reach it with the splits moved down to
# 50 to 300 Hz. The highest band reaches the top of the spectrum, so its
# centre stays above 400 Hz.
_LOW_SPLITS = ''.join('Center frequency band %d=%d\n' % (b, f)
                      for b, f in zip(range(2, 10), (50, 60, 80, 100, 130, 170, 220, 300)))
_BASS_SMOOTHING = ''.join('Peak bass detection band %d=400\nSmoothing bass power band %d=5\n' % (b, b)
                          for b in range(1, 10))
_MB3_BASS_SMOOTHING = ('the Digital type, nine bands, Drive 8, bass detection at 400 Hz and bass power 5 in every '
                       'band, the splits at 50 to 300 Hz', '[Multiband Compressor 3]\nCompressor Type=Old\n'
                       'Number of bands=9\nDrive=8\n' + _BASS_SMOOTHING + _LOW_SPLITS)
_ND_BASS_SMOOTHING = ('peak detection, bass detection at 400 Hz and bass power 5 in every band, the splits at 50 to '
                      '300 Hz', _ND_PEAK + _BASS_SMOOTHING + _LOW_SPLITS)
# The narrow bands at 100 Hz and above reach their thresholds on five
# seconds only with the input 12 dB up.
for _section, _pattern, (_label, _lines) in (
        ('Multiband Compressor 3', r'^(Peak bass detection|Smoothing bass power) band [3-8]$', _MB3_BASS_SMOOTHING),
        ('Natural Dynamics 2', r'^(Peak bass detection|Smoothing bass power) band [4-8]$', _ND_BASS_SMOOTHING)):
    condition(_section, _pattern, _label, _lines)
    condition(_section, _pattern, _label + _UP, _lines + '[Common]\nPre amplifier=4\n')

# The value a key moves to where the point the sweep picks from its range
# (10 % or 90 % of it) lies where the key never acts (section, key pattern,
# value): a speed limit holds back only what moves faster than it. A silence
# recovery speed limits how fast a band's correction rises again after a
# silence, which the lower bands' corrections never do faster than the
# sweep's 10.8 dB/s; band 3's gain of the AGC never falls faster than the
# factory 6 nor the sweep's 44.1, the windows' level tracking never faster
# than the factory 2 nor the sweep's 57.7: the slower limits hold them back.
STEP_VALUES = [
    ('Spectrum Bass Correction', re.compile(r'^Silence maximum recovery speed band [12]$'), '1'),
    ('Spectrum Correction', re.compile(r'^Silence maximum recovery speed band [123]$'), '1'),
    ('Pre Compressor', re.compile(r'^Max Attack Speed - Band 3$'), '0.5'),
    ('Pre Compressor', re.compile(r'^(Bass band window|Window) inside (rise|fall) speed'), '1'),
]

# Combinations with a known crash that is being mended: a file holding all
# the lines of one is not run. None at present (the bass protection with
# extra loudness and the bass clipper with mono/stereo-only, stereo image
# and highs run clean now, and the sweeps cover them).
KNOWN_CRASHES = []

# The reason of a key whose unchanged file gives other bytes when run again.
VARIES = ('the same file gives different bytes from run to run with these switches, so the change cannot be '
          'told from that variation')
# The adaptive AGC's gates, gap filler and dynamics detection of a band act
# on the level patterns of the talker's pauses or of the bursts.
for _kind, _what in (('speech', 'a synthetic talker'), ('burst', _BURST)):
    for _up, _lines in (('', ''), (_UP, '[Common]\nPre amplifier=4\n')):
        condition('Pre Compressor', r'^Adaptive - (Dense audio level adjustment|Dynamic release speed|Dynamics '
                  r'detection adjustment speed|Green line soft gate|Input gate slowdown|Ravivi gate|S gap filler '
                  r'boost) band \d$',
                  'Adaptive, four bands across the music, Drive 8, %s%s' % (_what, _up),
                  '[Pre Compressor]\nAGC Type=Adaptive\n' + _AGC4 + _lines, _kind)
# The Analog style's release limit, stop threshold and dynamic speed
# adjustment act on the talker's pauses and onsets.
for _up, _lines in (('', ''), (_UP, '[Common]\nPre amplifier=4\n')):
    condition('Post Agc Compressor', r'^(Dynamic attack/release speed dislike slow moving|Max Release Speed|Override '
              r'relative attack/release (slowdown|speedup)|Relative stop threshold level)$',
              'Compressor Type New, relative threshold 0.5, dynamic speed adjustment up to 4, a synthetic '
              'talker%s' % _up,
              '[Post Agc Compressor]\nCompressor Type=New\nRelative threshold level=0.5\nMaximum dynamic '
              'attack/release speed adjustment=4\n' + _lines, 'speech')
# The bass killer's threshold acts where the loud noise bursts meet the
# bass with the clipper driven harder.
condition('Common', r'^Extra loudness - Bass killer threshold$', 'the clipper drive at 2, %s%s' % (_BURST, _UP),
          '[Common]\nPre amplifier=4\nExtra loudness=2\n', 'burst')
