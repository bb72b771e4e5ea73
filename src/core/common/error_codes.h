// Every way an operation of the core can fail, in one list. Front ends
// decide what to do from the code, never from a message text; the texts
// here are the program's own messages for the codes that always say the
// same thing (others carry a message built where they happen).
#pragma once

namespace qz {

enum class ErrorCode {
    // Files and stored data
    Io,          // a read or write of the file system failed
    Write,       // an output could not be written
    Append,      // a data file could not be appended to
    Missing,     // a data file is gone
    Unreadable,  // a data file cannot be opened
    PastEnd,     // an item or record lies past the end of its file
    Damaged,     // stored bytes do not decode
    Short,       // a file is shorter than its layout says
    NoSpace,     // the file system has too little room
    TooLarge,    // past what a Book or a record can hold
    Memory,      // out of memory
    Name,        // a name has no GBK form, or is too long
    // Opening
    AlreadyOpen,   // another opener holds the Book
    Format,        // not a Book of a known format
    Unwritten,     // the file's blocks were never written
    Newer,         // a newer format
    NewerRecords,  // records of a newer size
    RecordSize,    // the record size is not readable
    LargeFile,     // the data lies in a large-file data folder
    Changed,       // the file was changed behind the program's back
    Tree,          // the tree text does not match the records
    OpenFailed,    // opening failed at a step (reporter tag "op")
    ReadFailed,    // reading an opened Book failed at a step ("opw")
    Password,      // a volume or Book password does not match
    Volume,        // an item lies in a volume that is not loaded
    NotVolume,     // a volume file is not one
    // Saving
    SaveFailed,   // writing the Book failed at a step ("SA")
    Item,         // an item could not be read, so nothing was saved
    DataError,    // the Book had a data error: save under another name
    ReadOnly,     // the target cannot be written
    OpenTarget,   // the target could not be created
    Empty,        // nothing to save
    ReadingMode,  // refused in reading mode
    State,        // the operation does not fit the Book's state
    Busy,         // a save is running: the Book file held open may not change
    // Tree editing and questions
    Index,       // no such Directory
    None,        // the Directory has no such item
    Limit,       // the most Directories a Book may hold
    Descendant,  // a Directory cannot move into its own sub-tree
    Cancelled,   // the user said no
    Refused,     // refused for a reason the message gives
};

// A short stable name ("damaged", "already-open", ...) for logs and the CLI.
const char* errorName(ErrorCode code);

// The reporter tag of the step-numbered failures ("op", "opw", "SA"),
// empty for the others.
const char* reporterTag(ErrorCode code);

// The program's fixed message for a code, empty where the message is made
// where the failure happens.
constexpr const char* errorText(ErrorCode code) {
    switch (code) {
        case ErrorCode::AlreadyOpen:
            return "文件已经被打开了，不能多次打开!";
        case ErrorCode::Format:
            return "文件格式错误！！";
        case ErrorCode::Unwritten:
            return "该文件没有保存好，或存储盘损坏,如用U盘复制等，数据没有复制好，请重新操作!";
        case ErrorCode::Newer:
            return "请使用更高版本的软件打开该数据文件!";
        case ErrorCode::NewerRecords:
            return "请下载最新版使用！";
        case ErrorCode::Missing:
            return "数据文件已被删除！";
        case ErrorCode::Unreadable:
            return "保存数据出错！";
        case ErrorCode::Append:
            return "保存数据出错32！";
        case ErrorCode::NoSpace:
            return "系统盘所剩空间不足!调用文件出错!请退出程序，清理下硬盘!";
        case ErrorCode::TooLarge:
            return "管理的文件不能超过2G，请另建一qzd文件使用！";
        case ErrorCode::DataError:
            return "数据出错不能进行保存，请另存为一不同名的文件!"
                   "\r\n另存的文件只有正确的数据才能打开!";
        case ErrorCode::ReadOnly:
            return "该文件的属性是只读或不可写！请另存一文件!";
        case ErrorCode::OpenTarget:
            return "该文件打开出错！请另存一文件!";
        default:
            return "";
    }
}

}  // namespace qz
