/* A read-only file system of Vaultry's tests that fails the way users' disks do.
 *
 *   vaultry-faultfs MOUNTPOINT [readdir-eio] [getattr-eio] [vanish] [catalog] [read-eio]
 *
 * runs in the foreground, single-threaded, until it is unmounted or killed. The
 * tree it shows:
 *
 *   Docs/            100 files, d000 .. d099
 *   Photos/          402 files, p000 .. p401
 *   Music/           20 files listed without their kind, m00 .. m19
 *   Music/Live/      a folder, also listed without its kind
 *   readme.txt
 *
 * readdir-eio: listing Photos gives its first 49 entries, then "Input/output
 *   error", as a folder with bad sectors does.
 * getattr-eio: looking at Music/m07 gives "Input/output error".
 * vanish:      opening Music ends the daemon at once: from then on every call
 *   gives "Transport endpoint is not connected", as a drive pulled mid-scan.
 * catalog:     readme.txt holds a small catalog's text (kCatalog); every other
 *   file is empty.
 */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int g_readdirEio = 0;
static int g_getattrEio = 0;
static int g_vanish = 0;
static int g_catalog = 0;
static int g_readEio = 0; /* every read of a file's bytes fails: a bad sector */

static const char kCatalog[] = "Music\r\n\tLive\r\n\t\tb.mp3\r\n\ta.mp3\r\nreadme.txt\r\n";

/* The bytes of the file at path. */
static size_t fileSize(const char* path) {
    return g_catalog && strcmp(path, "/readme.txt") == 0 ? sizeof kCatalog - 1 : 0;
}

enum { kDocs = 100, kPhotos = 402, kMusic = 20, kPhotosReadable = 49 };

/* The folder a path names: 0 root, 1 Docs, 2 Photos, 3 Music, 4 Music/Live; -1
 * none. */
static int folderOf(const char* path) {
    if (strcmp(path, "/") == 0)
        return 0;
    if (strcmp(path, "/Docs") == 0)
        return 1;
    if (strcmp(path, "/Photos") == 0)
        return 2;
    if (strcmp(path, "/Music") == 0)
        return 3;
    if (strcmp(path, "/Music/Live") == 0)
        return 4;
    return -1;
}

/* True when the path names a file of the tree. */
static int isFile(const char* path) {
    int n = -1;
    char tail = 0;
    if (strcmp(path, "/readme.txt") == 0)
        return 1;
    if (sscanf(path, "/Docs/d%3d%c", &n, &tail) == 1)
        return n >= 0 && n < kDocs;
    if (sscanf(path, "/Photos/p%3d%c", &n, &tail) == 1)
        return n >= 0 && n < kPhotos;
    if (sscanf(path, "/Music/m%2d%c", &n, &tail) == 1)
        return n >= 0 && n < kMusic;
    return 0;
}

static int faultGetattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    if (g_getattrEio && strcmp(path, "/Music/m07") == 0)
        return -EIO;
    if (folderOf(path) >= 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (isFile(path)) {
        st->st_mode = S_IFREG | 0644;
        st->st_nlink = 1;
        st->st_size = (off_t)fileSize(path);
        return 0;
    }
    return -ENOENT;
}

static int faultOpendir(const char* path, struct fuse_file_info* fi) {
    (void)fi;
    const int folder = folderOf(path);
    if (folder < 0)
        return -ENOENT;
    if (g_vanish && folder == 3)
        _exit(0); /* the drive is pulled */
    return 0;
}

/* Lists with offsets, so that a listing read in several calls goes on where the
 * last call ended. */
static int faultReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                        struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
    (void)fi;
    (void)flags;
    const int folder = folderOf(path);
    if (folder < 0)
        return -ENOENT;
    char name[32];
    struct stat file = {.st_mode = S_IFREG | 0644};
    struct stat dir = {.st_mode = S_IFDIR | 0755};
    /* Entry i of the folder, for i from offset on; the offset of the next is i + 1. */
    for (off_t i = offset;; ++i) {
        const struct stat* kind = &file;
        switch (folder) {
        case 0:
            if (i >= 4)
                return 0;
            strcpy(name, i == 0 ? "Docs" : i == 1 ? "Photos" : i == 2 ? "Music" : "readme.txt");
            kind = i < 3 ? &dir : &file;
            break;
        case 1:
            if (i >= kDocs)
                return 0;
            snprintf(name, sizeof name, "d%03d", (int)i);
            break;
        case 2:
            if (i >= kPhotos)
                return 0;
            /* The first answer ends before the bad block; the next one fails
             * (an error discards the entries of its own answer). */
            if (g_readdirEio && i >= kPhotosReadable)
                return i == offset ? -EIO : 0;
            snprintf(name, sizeof name, "p%03d", (int)i);
            break;
        case 3:
            if (i > kMusic)
                return 0;
            if (i == kMusic)
                strcpy(name, "Live");
            else
                snprintf(name, sizeof name, "m%02d", (int)i);
            kind = NULL; /* the kind is left to a look at the entry */
            break;
        default:
            return 0;
        }
        if (fill(buf, name, kind, i + 1, 0))
            return 0; /* the caller's buffer is full: the next call goes on */
    }
}

static int faultOpen(const char* path, struct fuse_file_info* fi) {
    return isFile(path) ? ((fi->flags & O_ACCMODE) == O_RDONLY ? 0 : -EROFS) : -ENOENT;
}

static int faultRead(const char* path, char* buf, size_t size, off_t offset,
                     struct fuse_file_info* fi) {
    (void)fi;
    if (g_readEio)
        return -EIO;
    const size_t have = fileSize(path);
    if (offset < 0 || (size_t)offset >= have)
        return 0;
    const size_t n = have - (size_t)offset < size ? have - (size_t)offset : size;
    memcpy(buf, kCatalog + offset, n);
    return (int)n;
}

static const struct fuse_operations kOperations = {
    .getattr = faultGetattr,
    .open = faultOpen,
    .read = faultRead,
    .opendir = faultOpendir,
    .readdir = faultReaddir,
};

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s MOUNTPOINT [readdir-eio] [getattr-eio] [vanish] [catalog]\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "readdir-eio") == 0)
            g_readdirEio = 1;
        else if (strcmp(argv[i], "getattr-eio") == 0)
            g_getattrEio = 1;
        else if (strcmp(argv[i], "vanish") == 0)
            g_vanish = 1;
        else if (strcmp(argv[i], "catalog") == 0)
            g_catalog = 1;
        else if (strcmp(argv[i], "read-eio") == 0)
            g_readEio = 1;
        else {
            fprintf(stderr, "unknown fault: %s\n", argv[i]);
            return 2;
        }
    }
    /* Foreground, one thread; attributes and entries never cached, so every
     * look reaches the faults. */
    char* args[] = {argv[0], "-f", "-s", "-o", "ro,attr_timeout=0,entry_timeout=0,fsname=faultfs",
                    argv[1], NULL};
    return fuse_main(6, args, &kOperations, NULL);
}
