#pragma once

#include <QString>

#include <mutex>

namespace nembra {

// A companion library opened at its first use, with its functions looked up once each.
class DlLibrary {
public:
    explicit DlLibrary(QString path);
    ~DlLibrary();
    DlLibrary(const DlLibrary&) = delete;
    DlLibrary& operator=(const DlLibrary&) = delete;

    // Throws ProgramError 53 (no library) or 453 (no such function).
    void* function(const char* name, void*& cache);
    // The same for a function an older library may lack: null then, and no error.
    void* optionalFunction(const char* name, void*& cache);

private:
    QString path_;
    std::mutex lock_;
    void* handle_ = nullptr;
};

} // namespace nembra
