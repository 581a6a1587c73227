// Records, codes and parameter ids shared by the player's engine, source,
// thread, decoder wrappers and outputs.
#pragma once

#include <cstdint>

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(d));
}

constexpr uint32_t FOURCC_AAC = MakeFourCC('a', 'a', 'c', ' ');
constexpr uint32_t FOURCC_PCM = MakeFourCC('p', 'c', 'm', ' ');
constexpr uint32_t FOURCC_IMAA = MakeFourCC('i', 'm', 'a', 'a');
constexpr uint32_t FOURCC_GSM6 = MakeFourCC('g', 's', 'm', '6');
constexpr uint32_t FOURCC_H264 = MakeFourCC('2', '6', '4', ' ');

struct AudioStreamInfo {
    uint32_t fourcc;
    int32_t reserved0;
    int32_t channels;
    int32_t bitsPerSample;
    int32_t reserved1;
    int32_t sampleRate;
    int32_t bitRate;
    int32_t headerSize;  // 0 throughout this system
};

struct VideoStreamInfo {
    uint32_t fourcc;
    int32_t reserved0;
    int32_t width;
    int32_t height;
    int32_t reserved1[3];
};

// What GetVideoFrame reports of the picture it decoded.
struct VideoFrameInfo {
    int32_t width;
    int32_t height;
    int32_t frameBytes;
    int32_t sizeKnown;
};

constexpr int32_t PLAYER_URL_SIZE = 512;

struct PlayerOpenParam {
    void* view;  // the VideoView, passed through to the video output
    int32_t left, top, right, bottom;
    int32_t mode;  // 1: conversion quality 5, else quality 3
    char url[PLAYER_URL_SIZE];
};

// Result codes.
enum : int32_t {
    PLAYER_OK = 0,
    PLAYER_ERR_ARG = 1,
    PLAYER_ERR_NULL = 2,
    PLAYER_ERR_MEMORY = 3,
    PLAYER_ERR_UNSUPPORTED = 4,
    PLAYER_ERR_STATE = 5,  // also: queue empty, not started
    PLAYER_ERR_ABSENT = 8,
    PLAYER_ERR_CONNECT = 0x403,
    PLAYER_ERR_PLAY_STATE = 0x1001,
    PLAYER_ERR_THREAD = 0x1002,
    PLAYER_ERR_NO_AUDIO = 0x1004,
    PLAYER_ERR_NO_VIDEO = 0x1005,
    PLAYER_ERR_AUDIO_NOTHING = 0x3002,
    PLAYER_ERR_AUDIO_OVERFLOW = 0x3005,
    PLAYER_ERR_NO_DECODER = 0x4008,
    PLAYER_ERR_DECODERS = 0x5006,
};

// Parameter ids.
enum : int32_t {
    PARAM_FRAME_DESC = 6,
    PARAM_DECODER_STAT = 14,
    PARAM_AAC_CONFIG = 16,
    PARAM_H264_CONFIG = 17,
    PARAM_H264_DROP_REFERENCES = 18,  // the H.264 wrapper forgets its reference pictures
    PARAM_VIDEO_OUTPUT = 4197,
    PARAM_PLAYER_4199 = 4199,
    PARAM_HAS_AUDIO = 4297,
    PARAM_HAS_VIDEO = 4298,
    PARAM_CREATE_DECODERS = 0x80000c,
    PARAM_BENCHMARK = 0x1000004,
    PARAM_DISABLE_STREAMS = 0x1000008,
    PARAM_FRAME_BYTES = 0x3000004,
    PARAM_AUDIO_INFO = 0x3000006,
    PARAM_NEXT_VIDEO_TIME = 0x3000008,  // time of the next queued picture
    PARAM_VIDEO_FORMAT = 0x11000001,
    PARAM_AUDIO_FORMAT = 0x11000004,
    PARAM_VIDEO_CONFIG = 0x11000011,
};

// Play time of `bytes` of audio in the given format, in ms; integer division
// at every step.
uint32_t PcmDurationMs(const AudioStreamInfo& info, uint32_t fourcc, uint32_t bytes);

// Status lines ("[=MSG =]...") and errors ("[=ERR =]...") are diagnostics:
// they go to the log at debug level (shown with --verbose).
void PlayerPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
