// The ten archive formats the listers know, each an ArchiveObj.
//
// | type             | Tag            | TypeName (initial, refined)        | Id |
// |------------------|----------------|------------------------------------|----|
// | ZipArchiveObj    | ZIP2 / ZIP1    | "PK(un)zip", "PK(un)zip 2.0"       |  7 |
// | ArjArchiveObj    | ARJ            | "ARJ"                              |  2 |
// | LhaArchiveObj    | LHA            | "LHArc/LA", "LHA" (level above 0)  |  5 |
// | RarArchiveObj    | RAR            | "RAR"                              | 10 |
// | ArcArchiveObj    | ARC            | "ARC/PAK/ARC7", "PAK", "ARC7"      |  1 |
// | ZooArchiveObj    | ZOO            | "ZOO", the archive's text header   |  9 |
// | SqzArchiveObj    | SQZ            | "Squeeze"                          |  8 |
// | HyperArchiveObj  | HYP            | "Hyper", "Hyper 2.5"               |  4 |
// | DwcArchiveObj    | DWC            | "DWC"                              |  3 |
// | MdcdArchiveObj   | MD             | "MDCD"                             |  6 |
//
// Self-extracting programs ("MZ" at offset 0) are searched for the archive
// in fixed windows: ZIP 14000-15999, ARJ 6000-6299 / 14000-14999 /
// 10950-16999, LHA 0-999 ("-lz") or 0-1999 ("-lh"), RAR 6000-7499 or
// 9000-9499, ARC 8400-8999, ZOO 2400-2499, Squeeze 20550-24999.
#pragma once

#include "archive/archiveobj.h"

namespace orv {

class ZipArchiveObj : public ArchiveObj {
public:
    ZipArchiveObj();
    void FindFirst() override;
    void FindNext() override;
    void Scan() override;
    bool Detect(const ArchiveBuffer& buffer, int32_t bytesRead) override;

private:
    void Step(bool first);
    uint16_t highestVersion_ = 0;  // highest "version needed" of the local headers
};

class ArjArchiveObj : public ArchiveObj {
public:
    ArjArchiveObj();
    void FindFirst() override;
    void FindNext() override;
    void Scan() override;  // FindFirst only: Secured and Version
    bool Detect(const ArchiveBuffer& buffer, int32_t bytesRead) override;
};

class LhaArchiveObj : public ArchiveObj {
public:
    LhaArchiveObj();
    void FindFirst() override;
    void FindNext() override;
    bool Detect(const ArchiveBuffer& buffer, int32_t bytesRead) override;
};

class RarArchiveObj : public ArchiveObj {
public:
    RarArchiveObj();
    void FindFirst() override;
    void FindNext() override;
    bool Detect(const ArchiveBuffer& buffer, int32_t bytesRead) override;

private:
    void Step(bool first);
};

class ArcArchiveObj : public ArchiveObj {
public:
    ArcArchiveObj();
    void FindFirst() override;
    void FindNext() override;
    bool Detect(const ArchiveBuffer& buffer, int32_t bytesRead) override;
};

class ZooArchiveObj : public ArchiveObj {
public:
    ZooArchiveObj();
    void FindFirst() override;
    void FindNext() override;
    bool Detect(const ArchiveBuffer& buffer, int32_t bytesRead) override;

private:
    void ReadEntry(class ArchiveFile& file);
    int64_t archiveStart_ = 0;  // the entry offsets count from here
};

class SqzArchiveObj : public ArchiveObj {
public:
    SqzArchiveObj();
    void FindFirst() override;
    void FindNext() override;
    bool Detect(const ArchiveBuffer& buffer, int32_t bytesRead) override;

private:
    void ReadBlocks(class ArchiveFile& file);
};

class HyperArchiveObj : public ArchiveObj {
public:
    HyperArchiveObj();
    void FindFirst() override;
    void FindNext() override;
    void Scan() override;  // FindFirst only: the version in TypeName
    bool Detect(const ArchiveBuffer& buffer, int32_t bytesRead) override;

private:
    void Step(bool first);
};

class DwcArchiveObj : public ArchiveObj {
public:
    DwcArchiveObj();
    void FindFirst() override;
    void FindNext() override;
    // Opens ArchiveName itself: the directory is at the end of the file.
    bool Detect(const ArchiveBuffer& buffer, int32_t bytesRead) override;

private:
    void ReadEntry(class ArchiveFile& file);
};

class MdcdArchiveObj : public ArchiveObj {
public:
    MdcdArchiveObj();
    void FindFirst() override;
    void FindNext() override;
    void Scan() override;  // walks nothing
    bool Detect(const ArchiveBuffer& buffer, int32_t bytesRead) override;
};

}  // namespace orv
