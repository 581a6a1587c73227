// Configuration front end: from an AudioSpecificConfig, or by probing the
// head of a stream (ID3v2 skip, ADIF or ADTS, estimates, SBR and PS probing).
#include <cstring>

#include "codecs/aac/AACDec.h"
#include "codecs/aac/AacCore.h"
#include "platform/media/PlatMem.h"
#include "platform/media/PlatStream.h"

namespace {

constexpr int kWindow = 4608;  // largest frame

// The channels of a channel configuration: 1 to 6 as numbered, 7 is 7.1.
int ChannelsOfConfig(int cc) {
    return cc == 7 ? 8 : cc;
}

struct ProbeResult {
    bool sbr;
    bool ps;
};

// Decodes one frame in a private core set to probe mode. 0 or -1.
int ProbeFrame(int headerType, int rateIndex, int rate, int probe, const uint8_t* data, size_t size,
               ProbeResult* res) {
    AACDecCore* core = AacCoreCreate();
    if (!core) return -2;
    core->headerType = headerType;
    core->rateIndex = rateIndex;
    core->sampleRate = rate;
    core->probeMode = (uint8_t)probe;
    int r = -1;
    if (AacCoreAllocBuffers(core, 0) == 0) {
        int e = AacDecodeFrame(core, nullptr, data, size);
        if (e == 0 || e == 1) {
            r = 0;
            res->sbr = core->sbrPresent;
            res->ps = core->psFound;
        }
    } else {
        r = -2;
    }
    AacCoreRelease(core);
    return r;
}

int FromAsc(const AACDecConfigSource* src, AACDecConfig* cfg, int probe) {
    if (!src || !cfg || !src->asc || src->ascSize == 0 || src->ascSize < -1) return -1;
    AacSpecificConfig* asc = (AacSpecificConfig*)PlatMemAlloc(nullptr, sizeof(AacSpecificConfig));
    if (!asc) return -1;
    if (src->ascSize == -1) {
        PlatMemCopy(asc, src->asc, sizeof(*asc));
    } else {
        int r = AacParseSpecificConfig(src->asc, (size_t)src->ascSize, asc);
        if (r == -1) {
            // Readable but not a configuration we decode as such: take LC.
            AacBitReader br;
            AacBitReaderInit(&br, src->asc, (size_t)src->ascSize);
            PlatMemSet(asc, 0, sizeof(*asc));
            AacSkipBits(&br, 5);
            asc->rateIndex = (int32_t)AacReadBits(&br, 4);
            asc->sampleRate = asc->rateIndex == 15 ? (int32_t)AacReadBits(&br, 24)
                                                   : AacRateFromIndex(asc->rateIndex);
            asc->channelConfig = (int32_t)AacReadBits(&br, 4);
            asc->objectType = 2;
            asc->sbrSignalled = -1;
            if (br.overrun) {
                PlatMemFree(nullptr, asc);
                return -1;
            }
        } else if (r != 0) {
            PlatMemFree(nullptr, asc);
            return -1;
        }
    }
    PlatMemSet(cfg, 0, sizeof(*cfg));
    cfg->frames = src->frames;
    cfg->objectType = asc->objectType;
    cfg->channels = asc->channelConfig ? ChannelsOfConfig(asc->channelConfig)
                                       : (asc->pcePresent ? asc->pce.totalChannels : 0);
    cfg->sampleRate = asc->sampleRate;
    int core = asc->sampleRate;
    bool signals = asc->sbrSignalled == 1;
    int ext = asc->extSampleRate > core ? asc->extSampleRate : core;
    bool probing =
        probe != 0 && src->firstFrame && src->firstFrameSize > 0 && !(probe == 1 && signals);
    if (!probing) {
        if (signals) {
            // An extension rate no higher than the core rate asks for SBR
            // at the core rate (down-sampled), whatever the core rate.
            if (core < 32000 && ext > core) {
                cfg->sbrFlags = 2;
                cfg->sampleRate = ext;
            } else {
                cfg->sbrFlags = 4;
            }
        } else if (core <= 24000) {
            cfg->sbrFlags = 1;
            cfg->sampleRate = core * 2;
        } else {
            cfg->sbrFlags = 4;
        }
        if (cfg->channels == 1) {
            cfg->sbrFlags += 8;
            cfg->channels = 2;
        }
    } else {
        ProbeResult pr = {false, false};
        int idx = AacIndexFromRate(core);
        if (idx < 0 || ProbeFrame(0, idx, core, probe, src->firstFrame, (size_t)src->firstFrameSize,
                                  &pr) != 0) {
            PlatMemFree(nullptr, asc);
            return -1;
        }
        int cand;
        if (signals) {
            if (core > 24000 || ext <= core) {
                cfg->sbrFlags = 4;
                cand = 12;
            } else {
                cfg->sbrFlags = 2;
                cfg->sampleRate = ext;
                cand = 10;
            }
        } else if (pr.sbr) {
            if (core > 24000) {
                cfg->sbrFlags = 4;
                cand = 12;
            } else {
                cfg->sbrFlags = 1;
                cfg->sampleRate = core * 2;
                cand = 9;
            }
        } else {
            cfg->sbrFlags = 0;
            cand = 8;
        }
        if (pr.sbr && core <= 24000) {
            if (probe == 1 && cfg->channels == 1) {
                cfg->sbrFlags = cand;
                cfg->channels = 2;
            } else if (probe == 2 && pr.ps) {
                cfg->sbrFlags = cand;
                if (cfg->channels == 1) cfg->channels = 2;
            }
        }
    }
    int rate = cfg->sampleRate;
    if (cfg->sbrFlags & 3) rate /= 2;
    cfg->duration = rate > 0 ? (int32_t)((float)cfg->frames * 1024.0f * 1000.0f / (float)rate) : 0;
    cfg->asc = asc;
    return 0;
}

// A tag that follows the audio.
bool TrailingTag(const uint8_t* p, int avail) {
    return (avail >= 4 && PlatMemCompare(p, "TAG", 3) == 0) ||
           (avail >= 12 && PlatMemCompare(p, "LYRICSBEGIN", 11) == 0) ||
           (avail >= 9 && PlatMemCompare(p, "APETAGEX", 8) == 0);
}

struct Window {
    PlatStream* s;
    uint8_t* buf;
    int fill;     // bytes in the window
    int64_t off;  // stream offset of buf[0]
    bool ended;
};

void Refill(Window* w, int drop, bool first = false) {
    if (drop > w->fill) drop = w->fill;
    PlatMemMove(w->buf, w->buf + drop, (size_t)(w->fill - drop));
    w->fill -= drop;
    w->off += drop;
    if (!w->ended) {
        int want = kWindow - w->fill;
        int got = want > 0 ? PlatStreamRead(w->s, w->buf + w->fill, want) : 0;
        if (got < want) w->ended = true;
        w->fill += got > 0 ? got : 0;
    }
    // A trailing tag ends the scan (the first fill is the stream's head).
    if (!first && TrailingTag(w->buf, w->fill)) {
        w->fill = 0;
        w->ended = true;
    }
}

// Up to n bytes at `at` (counted from where the stream started, as
// Window::off is): from the window when it holds them, else read from the
// stream, whose position is then restored for the window's next refill.
int PeekAt(Window* w, int32_t start, int64_t at, uint8_t* out, int n) {
    if (at >= w->off && at + n <= w->off + w->fill) {
        PlatMemCopy(out, w->buf + (at - w->off), (size_t)n);
        return n;
    }
    int32_t back = PlatStreamTell(w->s);
    if (back < 0 || at > INT32_MAX - start || PlatStreamSeek(w->s, 0, (int32_t)(start + at)) != 0)
        return 0;
    int got = PlatStreamRead(w->s, out, n);
    PlatStreamSeek(w->s, 0, back);
    return got > 0 ? got : 0;
}

// How far past the first header that names a rate a trusted chain is looked
// for before that header is taken unconfirmed.
constexpr int64_t kConfirmSpan = 4 * kWindow;
constexpr int kUnconfirmedKept = 8;
// Headers whose frames after them are followed, which bounds the reads that
// junk full of header-like bytes can cost; past them the first header that
// names a rate is taken unconfirmed.
constexpr int kConfirmTries = 256;
// Frames a chain is followed for: one that runs this far, or to the stream's
// end, is trusted, and the header most of its frames name is the stream's.
// Damage to fewer than half of them (or junk frames in front that chain into
// the stream) is outvoted; a run of agreeing frames that breaks off sooner
// (junk made of a few consistent headers) decides nothing.
constexpr int kChainFrames = 32;

struct ChainFrame {
    int64_t at;
    uint32_t fixed;
    int len;
};

// Follows the frames from the header at `at` while each one's length lands
// exactly on another header (of any fields), for up to kChainFrames frames;
// their count, and whether the last one ends the stream.
int WalkChain(Window* w, int32_t start, int64_t length, int64_t at, uint32_t fixed, int len,
              ChainFrame* chain, bool* last) {
    int n = 0;
    chain[n++] = {at, fixed, len};
    *last = false;
    for (int64_t p = at + len; n < kChainFrames;) {
        uint8_t b[12];
        int got = p < length ? PeekAt(w, start, p, b, (int)sizeof(b)) : 0;
        if (p == length || TrailingTag(b, got)) {
            *last = true;
            break;
        }
        uint32_t f;
        int l;
        if (!AdtsHeaderFields(b, (size_t)got, &f, &l)) break;
        chain[n++] = {p, f, l};
        p += l;
    }
    return n;
}

// The header most frames of a chain name, of those that name a rate (a tie
// goes to the later), its count of frames (0 for none) and its first frame.
int ChainMajority(const ChainFrame* chain, int n, uint32_t* stream, ChainFrame* firstOfStream) {
    int best = -1, bestVotes = 0;
    for (int i = 0; i < n; i++) {
        if (((chain[i].fixed >> 6) & 15) > 11) continue;
        int votes = 0;
        for (int k = 0; k < n; k++) votes += chain[k].fixed == chain[i].fixed;
        if (votes >= bestVotes) {
            best = i;
            bestVotes = votes;
        }
    }
    if (best < 0) return 0;
    *stream = chain[best].fixed;
    for (int i = 0; i < n; i++)
        if (chain[i].fixed == *stream) {
            *firstOfStream = chain[i];
            break;
        }
    return bestVotes;
}

// Whether the `bytes` bytes at `at` hold a header that the decoder of the
// stream (`stream`) would take: a frame whose data hold one is junk, or its
// length was damaged, and the stream's frames begin there or later.
bool HoldsStreamHeader(Window* w, int32_t start, int64_t at, int64_t bytes, uint32_t stream) {
    uint8_t b[1024];
    const int rate = (int)((stream >> 6) & 15);
    for (int64_t p = at; p < at + bytes;) {
        int want = (int)(at + bytes - p < 1017 ? at + bytes - p + 7 : 1024);
        int got = PeekAt(w, start, p, b, want);
        if (got <= 0) return false;
        int usable = got - 7 < want - 7 ? got - 7 : want - 7;
        for (int i = 0; i < usable; i++)
            if (b[i] == 0xFF && AdtsHeaderAt(b + i, (size_t)(got - i), rate, stream)) return true;
        if (usable <= 0) return false;
        p += usable;
    }
    return false;
}

// Whether a frame of the chain in front of its first frame of the stream's
// header holds a header that the stream's decoder would take.
bool LeadingJunk(Window* w, int32_t start, const ChainFrame* chain, int n, int64_t firstOfStream,
                 uint32_t stream) {
    for (int k = 0; k < n && chain[k].at < firstOfStream; k++)
        if (HoldsStreamHeader(w, start, chain[k].at + 1, chain[k].len - 1, stream)) return true;
    return false;
}

// Votes a chain that breaks off early needs to be remembered: were it the
// stream's, with a frame of it damaged, it begins the stream.
constexpr int kBrokenChainVotes = 3;
// Chains with frames in front of the stream's whose data are read through.
constexpr int kJunkChecks = 16;

int FromStream(PlatStream* s, AACDecConfig* cfg, int method, int probe) {
    if (!s || !cfg) return 1;
    if (probe > 2) return 2;
    int32_t start = PlatStreamTell(s);
    if (start < 0) return 4;
    PlatStreamSeek(s, 1, 0);
    int64_t length = PlatStreamTell(s);
    PlatStreamSeek(s, 0, start);
    length -= start;
    cfg->asc = nullptr;
    cfg->pce = nullptr;
    int result = 0;
    uint8_t* buf = (uint8_t*)PlatMemAlloc(nullptr, kWindow);
    if (!buf) return 6;
    Window w = {s, buf, 0, 0, false};
    int64_t id3 = 0;
    // Where the SBR probe decodes: the first frame that names the stream's
    // header, which a damaged one in front would keep from decoding.
    int64_t probeOffset = -1;
    AacProgramConfig* pce = nullptr;
    int n = PlatStreamRead(s, buf, 10);
    if (n < 10) {
        result = 7;
        goto done;
    }
    PlatMemSet(cfg, 0, sizeof(*cfg));
    if (PlatMemCompare(buf, "ID3", 3) == 0) {
        id3 = ((int64_t)(buf[6] & 0x7F) << 21) | ((buf[7] & 0x7F) << 14) | ((buf[8] & 0x7F) << 7) |
              (buf[9] & 0x7F);
        if (PlatStreamSeek(s, 2, (int32_t)id3) != 0 || PlatStreamTell(s) != start + 10 + id3) {
            result = 8;
            goto done;
        }
        id3 += 10;
        w.fill = 0;
        w.off = id3;
    } else {
        w.fill = 10;
    }
    Refill(&w, 0, true);
    if (w.fill >= 4 && PlatMemCompare(buf, "ADIF", 4) == 0) {
        if (!(pce = (AacProgramConfig*)PlatMemAlloc(nullptr, sizeof(AacProgramConfig)))) {
            result = 9;
            goto done;
        }
        AdifInfo info;
        int hsize = AacParseAdifHeader(buf, (size_t)w.fill, pce, &info);
        if (hsize < 0) {
            result = 10;
            goto done;
        }
        cfg->headerType = 2;
        cfg->objectType = info.objectType;
        cfg->sampleRate = AacRateFromIndex(pce->rateIndex);
        cfg->channels = pce->totalChannels;
        // From the stream's start: the tag, then the header (probing below
        // seeks there).
        cfg->firstFrameOffset = (int32_t)(id3 + hsize);
        int64_t l = length - id3;
        // Whole units; a bit rate of 0 gives no estimate.
        float t = (l == 0 || info.bitrate == 0)
                      ? 0.0f
                      : (float)(int64_t)((float)l * 8.0f / (float)info.bitrate * 1024.0f);
        cfg->duration = (int32_t)(t * 1000.0f / 1024.0f);
        cfg->bitrate = (info.bitrate + 500) / 1000;
        cfg->frames = (int32_t)((float)(cfg->sampleRate / 1024) * (t / 1024.0f));
    } else {
        // The first frame is the first header whose chain of frames is
        // trusted (WalkChain), the stream's header the one most of them
        // name; frames in front of the first that names it are the
        // stream's damaged frames unless one holds a header the decoder
        // would take (then it is junk, and a later header begins the
        // stream). An earlier header that names a rate is still the first
        // frame when it is identical to the stream's and the decoder would
        // find no other header before the chain (the header after it was
        // lost), or when its frame ends where the chain begins (another of
        // its fields was damaged): either marks a frame, as it would later
        // in the stream. With no chain trusted, the first header that names
        // a rate, as the search takes it.
        ChainFrame seen[kUnconfirmedKept], first = {-1, 0, 0}, probeFrom = {-1, 0, 0};
        ChainFrame chain[kChainFrames];
        struct Broken {
            ChainFrame start, own;
            uint32_t stream;
        } broken[kUnconfirmedKept];
        int seenCount = 0, brokenCount = 0, triesLeft = kConfirmTries;
        // Chains whose frames in front of the stream's are read through
        // (up to 31 frames of up to 8 KiB each), which bounds what junk
        // made of chained headers can cost.
        int junkChecksLeft = kJunkChecks;
        int64_t giveUpAt = -1;
        uint32_t stream = 0;
        bool confirmed = false, searched = false;
        while (w.fill >= 8 && !confirmed && !searched) {
            int tries = w.fill < 768 ? w.fill : 768;
            for (int i = 0; i < tries && w.fill - i >= 7; i++) {
                int64_t at = w.off + i;
                if (giveUpAt >= 0 && at >= giveUpAt) {
                    searched = true;
                    break;
                }
                uint32_t f;
                int l;
                if (buf[i] != 0xFF || !AdtsHeaderFields(buf + i, (size_t)(w.fill - i), &f, &l))
                    continue;
                if (triesLeft > 0) {
                    triesLeft--;
                    bool last = false;
                    int n = WalkChain(&w, start, length, at, f, l, chain, &last);
                    uint32_t major = 0;
                    ChainFrame own = {-1, 0, 0};
                    int votes = ChainMajority(chain, n, &major, &own);
                    bool trusted = votes > 0 && (n == kChainFrames || last);
                    bool keep =
                        trusted || (votes >= kBrokenChainVotes && brokenCount < kUnconfirmedKept);
                    if (keep && own.at != chain[0].at)
                        keep = junkChecksLeft-- > 0 &&
                               !LeadingJunk(&w, start, chain, n, own.at, major);
                    if (keep) {
                        if (!trusted) {
                            broken[brokenCount++] = {chain[0], own, major};
                        } else {
                            stream = major;
                            first = chain[0];
                            probeFrom = own;
                            confirmed = true;
                            break;
                        }
                    }
                }
                if (((f >> 6) & 15) > 11) continue;
                if (giveUpAt < 0) giveUpAt = at + kConfirmSpan;
                if (seenCount < kUnconfirmedKept) seen[seenCount++] = {at, f, l};
                if (triesLeft == 0) {
                    searched = true;
                    break;
                }
            }
            if (!confirmed && !searched) Refill(&w, tries);
        }
        if (confirmed) {
            // A chain of the stream's frames that broke off at a damaged one
            // in front of the trusted chain begins the stream.
            for (int k = 0; k < brokenCount; k++)
                if (broken[k].stream == stream && broken[k].start.at < first.at) {
                    first = broken[k].start;
                    probeFrom = broken[k].own;
                    break;
                }
            for (int k = 0; k < seenCount; k++) {
                const ChainFrame& e = seen[k];
                if (e.at >= first.at) break;
                int64_t end = e.at + e.len;
                if (end == first.at ||
                    (e.fixed == stream && end < first.at && first.at - end <= 8192 &&
                     !HoldsStreamHeader(&w, start, end, first.at - end, stream))) {
                    first = e;
                    break;
                }
            }
        } else if (seenCount > 0) {
            first = seen[0];
            probeFrom = first;
            stream = first.fixed;
        } else {
            result = 11;
            goto done;
        }
        // The window from the first frame on.
        if (first.at >= w.off && first.at < w.off + w.fill) {
            Refill(&w, (int)(first.at - w.off));
        } else {
            if (first.at > INT32_MAX - start || PlatStreamSeek(s, 0, (int32_t)(start + first.at))) {
                result = 11;
                goto done;
            }
            w.fill = 0;
            w.off = first.at;
            w.ended = false;
            Refill(&w, 0);
        }
        AdtsHeader h = {stream, (uint32_t)first.len << 13, 0};
        cfg->adtsFixed = confirmed ? stream : 0;
        cfg->headerType = 1;
        cfg->objectType = AdtsProfile(&h) + 1;
        int rate = AacRateFromIndex(AdtsRateIndex(&h));
        cfg->sampleRate = rate;
        probeOffset = probeFrom.at;
        int cc = AdtsChannelConfig(&h);
        cfg->channels = cc == 0 ? 2 : ChannelsOfConfig(cc);
        cfg->firstFrameOffset = (int32_t)w.off;
        int64_t remaining = length - w.off;
        int flen = AdtsFrameLength(&h);
        if (method == 1) {
            int64_t b = (int64_t)rate * flen * 8 / 1024;
            cfg->bitrate = (int32_t)(b / 1000);
            cfg->duration =
                b > 0 ? (int32_t)((float)remaining * 8.0f / (float)b * 1000.0f * 1000.0f / 1024.0f)
                      : 0;
            cfg->frames = flen > 0 ? (int32_t)(remaining / flen) : 0;
        } else {
            // Walk frames from the first header over up to 38400 bytes (the
            // window alone when that much memory can't be had).
            constexpr int kWalkBytes = 38400;
            uint8_t* walk = (uint8_t*)PlatMemAlloc(nullptr, kWalkBytes);
            const uint8_t* wb = buf;
            int avail = w.fill;
            if (walk) {
                PlatStreamSeek(s, 0, (int32_t)(start + w.off));
                avail = PlatStreamRead(s, walk, kWalkBytes);
                if (avail < 0) avail = 0;
                wb = walk;
            }
            int64_t frames = 0, bytes = 0;
            int p = 0;
            bool limited = false;
            while (p + 7 <= avail && wb[p] == 0xFF && (wb[p + 1] & 0xF6) == 0xF0) {
                int fl = ((wb[p + 3] & 3) << 11) | (wb[p + 4] << 3) | (wb[p + 5] >> 5);
                if (fl < 7 || p + fl > avail) break;
                frames++;
                bytes += fl;
                p += fl;
                if (method > 0 && frames >= method) {
                    limited = true;
                    break;
                }
            }
            // Stopping at the end of the buffer rather than of the stream
            // also calls for an estimate, not a count.
            if (walk && avail == kWalkBytes && w.off + avail < length) limited = true;
            PlatMemFree(nullptr, walk);
            if (frames == 0) {
                cfg->bitrate = 0;
                cfg->duration = 0;
                cfg->frames = 0;
            } else if (!wb || wb == buf) {
                cfg->bitrate = 0;
                cfg->duration = 1;
                cfg->frames = 1;
            } else {
                cfg->bitrate = (int32_t)((bytes / frames * (rate / 64) + 1000) / 2000);
                if (rate < 1024) {
                    cfg->duration = 1;
                    cfg->frames = 1;
                } else if (limited) {
                    cfg->duration = cfg->bitrate > 0 ? (int32_t)(remaining * 8 / cfg->bitrate) : 0;
                    cfg->frames = (int32_t)(((int64_t)rate * cfg->duration / 1024 + 500) / 1000);
                } else {
                    cfg->frames = (int32_t)(frames - 1);
                    cfg->duration = (int32_t)((frames - 1) * 1024 * 1000 / rate);
                }
            }
        }
    }
    if (cfg->objectType > 6) cfg->objectType = 6;
    if (cfg->headerType == 0) {
        result = 12;
        goto done;
    }
    {
        int rate = cfg->sampleRate;
        bool probed = false;
        if ((probe == 1 || probe == 2) && cfg->objectType == 2) {
            int idx = AacIndexFromRate(rate);
            int64_t from = probeOffset >= 0 ? probeOffset : cfg->firstFrameOffset;
            PlatStreamSeek(s, 0, (int32_t)(start + from));
            int got = PlatStreamRead(s, buf, kWindow);
            ProbeResult pr = {false, false};
            int r = idx < 0 || got <= 0 ? -1
                                        : ProbeFrame(cfg->headerType == 1 ? 1 : 0, idx, rate, probe,
                                                     buf, (size_t)got, &pr);
            if (r == -2) {
                result = 13;
                goto done;
            }
            if (r != 0) {
                result = 14;
                goto done;
            }
            probed = true;
            if (pr.sbr) {
                if (rate > 24000) {
                    cfg->sbrFlags = 4;
                } else {
                    cfg->sampleRate = rate * 2;
                    cfg->sbrFlags = 1;
                    if (probe == 1 && cfg->channels == 1) {
                        cfg->sbrFlags = 9;
                        cfg->channels = 2;
                    } else if (probe == 2 && pr.ps) {
                        cfg->sbrFlags = 9;
                        if (cfg->channels == 1) cfg->channels = 2;
                    }
                }
            }
        }
        if (!probed) {
            if (cfg->objectType == 5) {
                cfg->sbrFlags = rate <= 24000 ? 2 : (rate <= 48000 ? 4 : 0);
            } else if (rate <= 24000) {
                cfg->sampleRate = rate * 2;
                cfg->sbrFlags = 1;
            } else {
                cfg->sbrFlags = rate <= 48000 ? 4 : 0;
            }
            if (cfg->channels == 1) {
                cfg->sbrFlags += 8;
                cfg->channels = 2;
            }
        }
    }
    cfg->pce = pce;
    pce = nullptr;
done:
    PlatMemFree(nullptr, pce);
    PlatMemFree(nullptr, buf);
    PlatStreamSeek(s, 0, start);
    if (result != 0) {
        cfg->asc = nullptr;
        cfg->pce = nullptr;
    }
    return result;
}

}  // namespace

void AACDecFreeConfig(AACDecConfig* config) {
    if (!config) return;
    PlatMemFree(nullptr, config->asc);
    PlatMemFree(nullptr, config->pce);
    config->asc = nullptr;
    config->pce = nullptr;
}

int AACDecGetConfig(int kind, const void* source, AACDecConfig* config, int method, int probe) {
    if (kind == 0) {
        if (probe > 2) return -1;
        return FromAsc((const AACDecConfigSource*)source, config, probe);
    }
    if (kind == 1) return FromStream((PlatStream*)const_cast<void*>(source), config, method, probe);
    return -1;
}
