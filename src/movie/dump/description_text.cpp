/*
 * Turns sample descriptions, and the atoms nested in them, into labelled lines of text. RenderAny
 * matches a description's exact class and calls its Render, which goes through DescriptionBlock:
 * banners, the shared fields, then any fields of its own. Child atoms go out through
 * RenderChildren to the atom form of RenderAny, which tries the families and comes back here by
 * RenderDescriptionChild. A Render only reads its object and writes to the Page it is given, so
 * the order of statements is the order of the text.
 */
#include "movie/atoms/sound_description.h"
#include "movie/atoms/video_description.h"
#include "movie/dump/rendering.h"

namespace ZARN::Movie {
namespace {

// Brings its own pair of banners, so it can be the first part of DescriptionBlock and also the
// whole text of a description whose class RenderAny does not know.
void RenderCommonFields(const Page& outer, const SampleDescriptionOD& description) {
    outer.Block("SampleDescriptionOD", [&](const Page& page) {
        page.Line("Size: ", Int(description.Size));
        page.Line("DataFormat: ", Code(description.DataFormat));
        page.Line("Reserved: ", Ints(description.Reserved, ""));
        page.Line("DataReferenceIndex: ", Int(description.DataReferenceIndex));
    });
}

template <typename Contents>
void DescriptionBlock(const Page& outer, std::string_view name,
                      const SampleDescriptionOD& description, Contents contents) {
    outer.Block(name, [&](const Page& page) {
        // Passing `outer` and not `page` keeps these banners level with those of the class. With
        // `outer` at depth 2, both pairs of banners stand at depth 2, and Size and Version both at
        // depth 3; with `page`, Size would move to depth 4.
        RenderCommonFields(outer, description);
        contents(page);
    });
}

/// The header alone, level with the banners.
void OpaqueBlock(const Page& page, std::string_view name, const QuickTimeAtom& atom) {
    // RenderHeader gets the outer page, so with banners at depth 2 the Size line is at depth 2 as
    // well, where AtomBlock would put it at 3. The payload is not written.
    page.Block(name, [&](const Page&) { RenderHeader(page, atom); });
}

// ---- Video ----

void Render(const Page& outer, const VideoSampleDescription& video) {
    DescriptionBlock(outer, "VideoSampleDescription", video, [&](const Page& page) {
        page.Line("Version: ", Int(video.Version));
        page.Line("RevisionLevel: ", Int(video.RevisionLevel));
        page.Line("Vendor: ", Code(video.Vendor));
        page.Line("TemporalQuality: ", Int(video.TemporalQuality));
        page.Line("SpatialQuality: ", Int(video.SpatialQuality));
        page.Line("Width: ", Int(video.Width));
        page.Line("Height: ", Int(video.Height));
        page.Line("HorizontalResolution: ", Signed16_16(video.HorizontalResolution));
        page.Line("VerticalResolution: ", Signed16_16(video.VerticalResolution));
        page.Line("DataSize: ", Int(video.DataSize));
        page.Line("FrameCount: ", Int(video.FrameCount));
        // The first element is not part of the printed name. subspan(1) needs a CompressorName of
        // at least one element.
        page.Line("CompressorName: ", Characters(std::span(video.CompressorName).subspan(1)));
        page.Line("Depth: ", Int(video.Depth));
        page.Line("ColorTableID: ", Int(video.ColorTableID));
        // Arguments are rendered from left to right, so their order here fixes the order in the
        // text. An absent optional child writes nothing, not even banners.
        RenderChildren(page, video.PixelAspect, video.Gamma, video.Color, video.Fields,
                       video.ClearAperture, video.AVCC, video.HVCC, video.OtherAtoms);
    });
}

void Render(const Page& outer, const PixelAspectAtom& atom) {
    AtomBlock(outer, "PixelAspectAtom", atom, [&](const Page& page) {
        page.Line("Width: ", Int(atom.HorizontalSpacing));
        page.Line("Height: ", Int(atom.VerticalSpacing));
    });
}

void Render(const Page& outer, const GammaAtom& atom) {
    AtomBlock(outer, "GammaAtom", atom,
              [&](const Page& page) { page.Line("Gamma: ", Signed16_16(atom.Gamma, 3)); });
}

void Render(const Page& outer, const ColorAtom& atom) {
    AtomBlock(outer, "ColorAtom", atom, [&](const Page& page) {
        page.Line("ColorParamType: ", Code(atom.ColorParamType));
        page.Line("Primaries: ", Int(atom.Indices.primaries));
        page.Line("TransferFunction: ", Int(atom.Indices.transferFunction));
        page.Line("Matrix: ", Int(atom.Indices.matrix));
        // Only this type gets the extra line; for other types RangeFlags stays out of the text,
        // whatever it holds.
        if (atom.ColorParamType == ColorAtom::kIndicesAndRange) {
            page.Line("nclx reserved byte: ", Int(atom.RangeFlags));
        }
    });
}

void Render(const Page& outer, const FieldsAtom& atom) {
    AtomBlock(outer, "FieldsAtom", atom, [&](const Page& page) {
        page.Line("Fields: ", Int(atom.Fields));
        page.Line("Detail: ", Int(atom.Detail));
    });
}

void Render(const Page& outer, const ClearApertureAtom& atom) {
    AtomBlock(outer, "ClearApertureAtom", atom, [&](const Page& page) {
        // The separator doubles as the label of the second number: a pair of 1920 and 1 reads
        // "Width N: 1920 / D: 1".
        page.Line("Width N: ", Ints(atom.Width, " / D: "));
        page.Line("Height N: ", Ints(atom.Height, " / D: "));
        page.Line("HorizOff N: ", Ints(atom.HorizontalOffset, " / D: "));
        page.Line("VertOff N: ", Ints(atom.VerticalOffset, " / D: "));
    });
}

void Render(const Page& page, const AVCCAtom& atom) {
    OpaqueBlock(page, "AVCCAtom", atom);
}

void Render(const Page& page, const HVCCAtom& atom) {
    OpaqueBlock(page, "HVCCAtom", atom);
}

// ---- Sound ----

void Render(const Page& outer, const SoundSampleDescription& sound) {
    DescriptionBlock(outer, "SoundSampleDescription", sound, [&](const Page& page) {
        page.Line("Version: ", Int(sound.Version));
        page.Line("RevisionLevel: ", Int(sound.RevisionLevel));
        page.Line("Vendor: ", Code(sound.Vendor));
        page.Line("NumberOfChannels: ", Int(sound.NumberOfChannels));
        page.Line("SampleSize: ", Int(sound.SampleSize));
        page.Line("CompressionID: ", Int(sound.CompressionID));
        page.Line("PacketSize: ", Int(sound.PacketSize));
        // A fixed-point number with 16 fraction bits, in which 44100 is stored as 44100 * 65536 =
        // 2890137600. AudioSampleRate below is formatted by Decimal instead.
        page.Line("SampleRate: ", FixedPoint(sound.SampleRate, 16));
        // This line and the field lines after it are written whatever Version holds, so two sound
        // descriptions differ in their set of lines only through their children.
        page.Line("SamplePerPacket: ", Int(sound.SamplesPerPacket));
        page.Line("BytesPerPacket: ", Int(sound.BytesPerPacket));
        page.Line("BytesPerFrame: ", Int(sound.BytesPerFrame));
        page.Line("BytesPerSample: ", Int(sound.BytesPerSample));
        page.Line("SizeOfStructOnly: ", Int(sound.SizeOfStructOnly));
        page.Line("AudioSampleRate: ", Decimal(sound.AudioSampleRate));
        page.Line("NumAudioChannels: ", Int(sound.NumAudioChannels));
        page.Line("ConstBitsPerChannel: ", Int(sound.ConstBitsPerChannel));
        page.Line("FormatSpecificFlags: ", Int(sound.FormatSpecificFlags));
        page.Line("ConstBytesPerAudioPacket: ", Int(sound.ConstBytesPerAudioPacket));
        page.Line("ConstLPCMFramesPerAudioPacket: ", Int(sound.ConstLPCMFramesPerAudioPacket));
        RenderChildren(page, sound.Wave, sound.SoundCompression, sound.OtherAtoms);
    });
}

void Render(const Page& page, const WaveAtom& atom) {
    // Format and Endian are reached through RenderAny, not by a direct call, which is why their
    // Render overloads can stand further down.
    ContainerBlock(page, "WaveAtom", atom, atom.Format, atom.Endian);
}

void Render(const Page& outer, const FormatAtom& atom) {
    AtomBlock(outer, "FormatAtom", atom,
              [&](const Page& page) { page.Line("DataFormat: ", Code(atom.DataFormat)); });
}

void Render(const Page& outer, const EndianAtom& atom) {
    AtomBlock(outer, "EndianAtom", atom,
              [&](const Page& page) { page.Line("Endian: ", Int(atom.Endian)); });
}

void Render(const Page& page, const GenericSoundCompressionAtom& atom) {
    OpaqueBlock(page, "GenericSoundCompressionAtom", atom);
}

void Render(const Page& page, const SA3DAtom& atom) {
    OpaqueBlock(page, "SA3DAtom", atom);
}

// ---- Timecode, text and telemetry ----

void Render(const Page& outer, const TimeCodeSampleDescription& timecode) {
    DescriptionBlock(outer, "TimeCodeSampleDescription", timecode, [&](const Page& page) {
        page.Line("Reserved2: ", Int(timecode.Reserved2));
        page.Line("Flags: ", Int(timecode.Flags));
        page.Line("TimeScale: ", Int(timecode.TimeScale));
        page.Line("FrameDuration: ", Int(timecode.FrameDuration));
        page.Line("NumberOfFrames: ", Int(timecode.NumberOfFrames));
        page.Line("Reserved3: ", Int(timecode.Reserved3));
        RenderChild(page, timecode.Name);
    });
}

void Render(const Page& outer, const NameAtom& atom) {
    AtomBlock(outer, "NameAtom", atom, [&](const Page& page) {
        // An empty name gives a line that holds only "No Name Supplied", since the value after the
        // label is empty too.
        page.Line(atom.Name.empty() ? "No Name Supplied" : "Name: ", atom.Name);
    });
}

void Render(const Page& outer, const TextSampleDescription& text) {
    DescriptionBlock(outer, "TextSampleDescription", text, [&](const Page& page) {
        page.Line("DisplayFlags: ", Int(text.DisplayFlags));
        page.Line("TextJustificiation: ", Int(text.TextJustification));
        page.Line("BackgroundColor: ", Ints(text.BackgroundColor, "  "));
        page.Line("DefaultTextBox Rect: ", Ints(text.DefaultTextBox, "  "));
        // The "d" is literal text after the number, so zero reads "Reserved0: 0d".
        page.Line("Reserved0: ", Unsigned(text.Reserved0) + "d");
        page.Line("FontNumber: ", Int(text.FontNumber));
        page.Line("FontFace: ", Int(text.FontFace));
        page.Line("Reserved1: ", Int(text.Reserved1));
        page.Line("Reserved2: ", Int(text.Reserved2));
        page.Line("ForegroundColor: ", Ints(text.ForegroundColor, "  "));
        page.Line(text.TextName.empty() ? "No Textname Supplied" : "TextName: ", text.TextName);
    });
}

void Render(const Page& page, const KavriMetadataSampleDescription& telemetry) {
    // The class adds no lines of its own: its banners enclose just the common block, and the empty
    // lambda only fills the parameter.
    DescriptionBlock(page, "KavriMetadataSampleDescription", telemetry, [](const Page&) {});
}

}  // namespace

// Returns false and writes nothing when the class is not in the list, so the caller can try the
// next family. A class added here needs a Render overload above this function, because
// argument-dependent lookup does not reach into the unnamed namespace.
bool RenderDescriptionChild(const Page& page, const QuickTimeAtom& atom) {
    return RenderAsOneOf<PixelAspectAtom, GammaAtom, ColorAtom, FieldsAtom, ClearApertureAtom,
                         AVCCAtom, HVCCAtom, WaveAtom, FormatAtom, EndianAtom,
                         GenericSoundCompressionAtom, SA3DAtom, NameAtom>(
        atom, [&](const auto& own) { Render(page, own); });
}

void RenderAny(const Page& page, const SampleDescriptionOD& description) {
    const bool rendered =
        RenderAsOneOf<VideoSampleDescription, SoundSampleDescription, TimeCodeSampleDescription,
                      TextSampleDescription, KavriMetadataSampleDescription>(
            description, [&](const auto& own) { Render(page, own); });
    // A class outside the list still shows its common fields, at the level where its own banners
    // would have been.
    if (!rendered) RenderCommonFields(page, description);
}

}  // namespace ZARN::Movie
