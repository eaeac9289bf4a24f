#include "failure.h"

namespace procedures {

Kind kindOf(datafile::Reason reason) {
    using datafile::Reason;
    switch (reason) {
        case Reason::NoName:
            return Kind::NoFileName;
        case Reason::NameTooLong:
        case Reason::PathTooLong:
        case Reason::NoRoomForTemporary:
            return Kind::NameTooLong;
        case Reason::FolderMissing:
        case Reason::NotAFolder:
        case Reason::FolderNotWritable:
        case Reason::ReadOnlyFileSystem:
            return Kind::FolderNotUsable;
        case Reason::IsFolder:
        case Reason::IsDevice:
        case Reason::IsFifo:
        case Reason::IsSocket:
            return Kind::NotAFile;
        case Reason::ReadOnlyFile:
        case Reason::FileNotWritable:
        case Reason::OthersInStickyFolder:
        case Reason::LinkOfAnother:
            return Kind::FileProtected;
        case Reason::Unreachable:
            break;
    }
    return Kind::FileNotWritten;
}

}  // namespace procedures
