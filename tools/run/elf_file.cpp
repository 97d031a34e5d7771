// ELF executables through Debian's libelf (elfutils): the header, the
// loadable segments, the symbol table and the sections of the source lines.
#include <gelf.h>
#include <libelf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/run/format.h"
#include "tools/run/program.h"

namespace korvo::run {

namespace {

// Takes the text of libelf's most recent error (-1 asks for that one), so call it right after the
// call that failed: a later libelf call can replace the error.
std::string libelfProblem() {
    const char* why = elf_errmsg(-1);
    return std::string("a malformed or truncated ELF file (") + (why ? why : "unknown") + ")";
}

// Null for a machine not listed here; readElf then reports the bare machine number instead.
const char* machineName(unsigned machine) {
    switch (machine) {
    case EM_386: return "i386";
    case EM_X86_64: return "x86-64";
    case EM_ARM: return "ARM";
    case EM_AARCH64: return "AArch64";
    case EM_MIPS: return "MIPS";
    case EM_PPC: return "PowerPC";
    case EM_PPC64: return "PowerPC64";
    case EM_SPARC: return "SPARC";
    case EM_RISCV: return "RISC-V";
    case EM_SH: return "SuperH";
    case EM_S390: return "S/390";
    default: return nullptr;
    }
}

// Ends the libelf descriptor on every way out of readElf, its early error returns included; a
// handle that was never opened stays null and is left alone.
struct ElfHandle {
    Elf* elf = nullptr;
    ~ElfHandle() {
        if (elf)
            elf_end(elf);
    }
};

// First of two passes over the program headers: checks the bounds of each loadable segment and
// adds it with a zeroed buffer of its file size, which fillSegments fills later. An empty string
// means success, here as in the other functions that return a problem text.
std::string readSegments(Elf* elf, size_t fileSize, Program& program) {
    size_t count = 0;
    if (elf_getphdrnum(elf, &count) != 0)
        return libelfProblem();
    for (size_t i = 0; i < count; ++i) {
        GElf_Phdr ph;
        if (!gelf_getphdr(elf, static_cast<int>(i), &ph))
            return libelfProblem();
        // fillSegments pairs headers with segments by position, so it must skip exactly the same
        // headers; change this test in both places or bytes land in the wrong segment.
        if (ph.p_type != PT_LOAD || ph.p_memsz == 0)
            continue;
        if (ph.p_filesz > ph.p_memsz)
            return format("segment %zu holds more bytes in the file (%llu) than in memory (%llu)", i,
                          static_cast<unsigned long long>(ph.p_filesz), static_cast<unsigned long long>(ph.p_memsz));
        // The offset is compared first so that the subtraction cannot wrap. In a file of 1000
        // bytes, a segment at offset 900 may hold 100 bytes; 101 is refused.
        if (ph.p_offset > fileSize || ph.p_filesz > fileSize - ph.p_offset)
            return format("segment %zu ends beyond the end of the file (is it truncated?)", i);
        // The load address is the physical one, not the virtual one. At $FFFF00 there is room for
        // $100 bytes, up to and including $FFFFFF. Passing this test also means that the casts to
        // 32 bits below lose nothing.
        if (ph.p_paddr > 0xFFFFFF || ph.p_memsz > 0x1000000 - ph.p_paddr)
            return format("segment %zu ($%llx, %llu bytes) lies outside the 68000's 16 MB address space", i,
                          static_cast<unsigned long long>(ph.p_paddr), static_cast<unsigned long long>(ph.p_memsz));
        Segment s;
        s.address = static_cast<uint32_t>(ph.p_paddr);
        s.memorySize = static_cast<uint32_t>(ph.p_memsz);
        program.segments.push_back(std::move(s));
        // The bytes come from the image itself, whose bounds were checked.
        program.segments.back().bytes.resize(ph.p_filesz);
    }
    if (program.segments.empty())
        return "no loadable segment";
    return {};
}

// Second pass: copies the file bytes from the caller's image, not from the copy libelf works on.
// It relies on readSegments having checked the offsets and sized the buffers.
std::string fillSegments(Elf* elf, const uint8_t* data, Program& program) {
    size_t count = 0;
    elf_getphdrnum(elf, &count);
    size_t k = 0;
    for (size_t i = 0; i < count && k < program.segments.size(); ++i) {
        GElf_Phdr ph;
        if (!gelf_getphdr(elf, static_cast<int>(i), &ph))
            return libelfProblem();
        if (ph.p_type != PT_LOAD || ph.p_memsz == 0)
            continue;
        // k counts accepted headers only, while i counts all of them: with a note header first and
        // then two loadable ones, headers 1 and 2 fill segments 0 and 1.
        Segment& s = program.segments[k++];
        // A segment that only reserves memory has no file bytes and nothing to copy; its
        // memorySize alone describes it.
        if (!s.bytes.empty())
            std::memcpy(s.bytes.data(), data + ph.p_offset, s.bytes.size());
    }
    return {};
}

// Sorts pointers, so the program's segments keep their file order. Comparing neighbours is enough:
// if a segment reaches into any later one, it also reaches into the one that starts next after it.
std::string checkOverlaps(const Program& program) {
    std::vector<const Segment*> order;
    for (const Segment& s : program.segments)
        order.push_back(&s);
    std::sort(order.begin(), order.end(), [](const Segment* a, const Segment* b) { return a->address < b->address; });
    for (size_t i = 1; i < order.size(); ++i) {
        const Segment& a = *order[i - 1];
        const Segment& b = *order[i];
        // Segments that only touch are accepted: $1000 with $100 bytes ends where one at $1100
        // begins. The last addresses in the message cannot fall below the first ones, since
        // readSegments drops segments of no size.
        if (uint64_t{a.address} + a.memorySize > b.address)
            return format("two loadable segments overlap: $%06x-$%06x and $%06x-$%06x", a.address,
                          a.address + a.memorySize - 1, b.address, b.address + b.memorySize - 1);
    }
    return {};
}

// Where the section headers, or a section's bytes, lie past the end of the
// file, the file was cut short: libelf would only leave those sections out,
// and the program would run without its symbols.
std::string checkSections(Elf* elf, const GElf_Ehdr& eh, size_t fileSize) {
    if (eh.e_shoff == 0)
        return {}; // no section header table: a file without symbols
    const char* const cut = "its section headers end beyond the end of the file (is it truncated?)";
    // The header's count, or where it is 0, the count that the first section
    // header holds (a file of more than 65,279 sections); libelf takes a
    // table that the file cuts short as having no sections at all.
    if (eh.e_shoff > fileSize || eh.e_shentsize > fileSize - eh.e_shoff)
        return cut;
    size_t sections = eh.e_shnum;
    if (sections == 0 && elf_getshdrnum(elf, &sections) != 0)
        return libelfProblem();
    if (uint64_t{sections} * eh.e_shentsize > fileSize - eh.e_shoff)
        return cut;
    // Starting from null, elf_nextscn gives section 1 first, so the reserved section 0, whose size
    // field may hold the section count, is not taken for a real section.
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr sh;
        if (!gelf_getshdr(scn, &sh))
            return libelfProblem();
        // A NOBITS section such as .bss states a size but takes no room in the file, so its offset
        // and size say nothing about truncation.
        if (sh.sh_type != SHT_NOBITS && (sh.sh_offset > fileSize || sh.sh_size > fileSize - sh.sh_offset))
            return format("section %zu ends beyond the end of the file (is it truncated?)", elf_ndxscn(scn));
    }
    return {};
}

// Works in two steps: first it notes which sections hold code, then it sorts each symbol into a
// kind by the section it lies in. Trouble here is not reported: what cannot be read is skipped,
// and the program still loads.
void readSymbols(Elf* elf, Program& program) {
    size_t sections = 0;
    if (elf_getshdrnum(elf, &sections) != 0)
        return;
    std::vector<std::pair<uint32_t, uint32_t>> codeSections;
    std::vector<bool> executable(sections, false);
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr sh;
        if (!gelf_getshdr(scn, &sh))
            continue;
        const size_t index = elf_ndxscn(scn);
        if ((sh.sh_flags & SHF_EXECINSTR) && (sh.sh_flags & SHF_ALLOC) && index < sections) {
            executable[index] = true;
            // Each range is the start and the address just past the end, capped at 32 bits: a
            // section at $400 of $200 bytes gives $400 and $600.
            if (sh.sh_size > 0 && sh.sh_addr <= 0xFFFFFFFFu)
                codeSections.emplace_back(static_cast<uint32_t>(sh.sh_addr),
                                          static_cast<uint32_t>(std::min<uint64_t>(sh.sh_addr + sh.sh_size,
                                                                                   0xFFFFFFFFu)));
        }
    }
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr sh;
        // The entry size divides the table's size below, so a table that gives 0 is passed over.
        if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB || sh.sh_entsize == 0)
            continue;
        Elf_Data* symbols = elf_getdata(scn, nullptr);
        if (!symbols)
            continue;
        // Extended section indices, where a file has more than 65,279 sections.
        Elf_Data* extended = nullptr;
        for (Elf_Scn* x = elf_nextscn(elf, nullptr); x; x = elf_nextscn(elf, x)) {
            GElf_Shdr xh;
            if (gelf_getshdr(x, &xh) && xh.sh_type == SHT_SYMTAB_SHNDX && xh.sh_link == elf_ndxscn(scn))
                extended = elf_getdata(x, nullptr);
        }
        const size_t n = symbols->d_size / sh.sh_entsize;
        for (size_t i = 0; i < n; ++i) {
            GElf_Sym sym;
            Elf32_Word xindex = 0;
            if (!gelf_getsymshndx(symbols, extended, static_cast<int>(i), &sym, &xindex))
                continue;
            const unsigned type = GELF_ST_TYPE(sym.st_info);
            const unsigned binding = GELF_ST_BIND(sym.st_info);
            // The symbol's own index field has 16 bits; SHN_XINDEX there means that the real index
            // is in the extended table, from which libelf has put it in xindex.
            const size_t shndx = sym.st_shndx == SHN_XINDEX ? xindex : sym.st_shndx;
            if (sym.st_shndx == SHN_UNDEF || type == STT_SECTION || type == STT_FILE || sym.st_value > 0xFFFFFFFFu)
                continue;
            const char* name = elf_strptr(elf, sh.sh_link, sym.st_name);
            // Drops the assembler's local labels, such as .L12, but keeps a name like .loop.
            if (!name || !*name || std::strncmp(name, ".L", 2) == 0 || name[0] == '$')
                continue;
            // SHN_ABS is tested on the raw field, because it is a reserved value and not a section
            // number; a real index from the extended table could equal it.
            const bool inCode = sym.st_shndx != SHN_ABS && shndx < sections && executable[shndx];
            // Function needs both the type and a size. A function symbol of size 0, or an untyped
            // one, in code becomes a label, local or not by its binding; whatever is left, such as
            // an object in a code section, stays Data.
            SymbolKind kind = SymbolKind::Data;
            if (inCode && type == STT_FUNC && sym.st_size > 0)
                kind = SymbolKind::Function;
            else if (inCode && (type == STT_FUNC || type == STT_NOTYPE))
                kind = binding == STB_LOCAL ? SymbolKind::LocalLabel : SymbolKind::CodeLabel;
            // A name is printed in traces and tables: no control characters.
            std::string printable = name;
            for (char& c : printable)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    c = '?';
            program.symbols.add(Symbol{std::move(printable), static_cast<uint32_t>(sym.st_value),
                                       static_cast<uint32_t>(std::min<uint64_t>(sym.st_size, 0xFFFFFFFFu)), kind});
        }
    }
    program.symbols.finish(codeSections);
}

// More than any 68000 program's line information takes: a compressed
// section that says it holds more is not inflated.
constexpr uint64_t kMaxLineSectionBytes = 64u << 20;

// The bytes of the sections the line table is read from (compressed ones
// inflated by libelf); what cannot be had is left empty, and said in
// program.lineProblem.
void readLineSections(Elf* elf, Program& program) {
    size_t names = 0;
    if (elf_getshdrstrndx(elf, &names) != 0)
        return;
    for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn; scn = elf_nextscn(elf, scn)) {
        GElf_Shdr sh;
        if (!gelf_getshdr(scn, &sh) || sh.sh_type == SHT_NOBITS)
            continue;
        const char* name = elf_strptr(elf, names, sh.sh_name);
        if (!name)
            continue;
        std::vector<uint8_t>* into = nullptr;
        if (std::strcmp(name, ".debug_line") == 0)
            into = &program.lineSections.line;
        else if (std::strcmp(name, ".debug_line_str") == 0)
            into = &program.lineSections.lineStr;
        else if (std::strcmp(name, ".debug_str") == 0)
            into = &program.lineSections.str;
        // The first section of a name that yields bytes wins; one that was empty or could not be
        // inflated leaves room for a later one of the same name.
        if (!into || !into->empty())
            continue;
        if (sh.sh_flags & SHF_COMPRESSED) {
            GElf_Chdr ch;
            // The stated size is tested before elf_compress runs, so an oversized section costs no
            // memory. Type 0 asks for decompression, after which elf_getdata below returns the
            // inflated bytes.
            if (!gelf_getchdr(scn, &ch) || ch.ch_size > kMaxLineSectionBytes || elf_compress(scn, 0, 0) < 0) {
                if (program.lineProblem.empty())
                    program.lineProblem = std::string("its compressed section ") + name + " cannot be inflated";
                continue;
            }
        }
        Elf_Data* data = elf_getdata(scn, nullptr);
        if (data && data->d_buf && data->d_size > 0) {
            // Copied, because libelf's buffer goes away with the descriptor when readElf returns.
            const auto* bytes = static_cast<const uint8_t*>(data->d_buf);
            into->assign(bytes, bytes + data->d_size);
        }
    }
}

} // namespace

bool looksLikeElf(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, ELFMAG, 4) == 0; }

// Returns an empty string on success, else the reason. The program is cleared first and filled
// step by step, so after a failure it may hold some segments; use it only when the result is
// empty.
std::string readElf(const uint8_t* data, size_t size, Program& program) {
    program = Program{};
    if (!looksLikeElf(data, size))
        return "not an ELF file (a raw binary needs --load and --entry)";
    if (size < EI_NIDENT)
        return "a truncated ELF file";
    // Class and byte order are read from the raw identification bytes, before libelf is involved,
    // so that a wrong kind of file gets a precise message.
    if (data[EI_CLASS] != ELFCLASS32)
        return data[EI_CLASS] == ELFCLASS64 ? "a 64-bit ELF file, not a 32-bit m68k one" : "an ELF file of no known class";
    if (data[EI_DATA] != ELFDATA2MSB)
        return "a little-endian ELF file, not a big-endian m68k one";
    // libelf requires this call before it opens anything.
    elf_version(EV_CURRENT);
    // libelf may convert the headers it reads in place: it gets a copy, and
    // the segments' bytes come from the image as given.
    std::vector<char> image(data, data + size);
    // Declared after the image so that it is destroyed before it: the descriptor refers to that
    // buffer until it is ended.
    ElfHandle h;
    h.elf = elf_memory(image.data(), image.size());
    GElf_Ehdr eh;
    if (!h.elf || elf_kind(h.elf) != ELF_K_ELF || !gelf_getehdr(h.elf, &eh))
        return libelfProblem();
    if (eh.e_machine != EM_68K) {
        const char* name = machineName(eh.e_machine);
        return name ? format("an ELF file for %s, not for the m68k", name)
                    : format("an ELF file for machine %u, not for the m68k (4)", eh.e_machine);
    }
    if (eh.e_type == ET_REL)
        return "a relocatable object file: link it into an executable first";
    if (eh.e_type != ET_EXEC)
        return eh.e_type == ET_DYN ? "a shared object or position-independent executable: link it with fixed "
                                     "addresses (-static, no -pie)"
                                   : "not an executable ELF file";
    // Each step runs only if those before it found nothing, so the first problem is the one
    // reported; fillSegments in particular depends on the bounds that readSegments checked.
    std::string problem = readSegments(h.elf, size, program);
    if (problem.empty())
        problem = fillSegments(h.elf, data, program);
    if (problem.empty())
        problem = checkSections(h.elf, eh, size);
    if (problem.empty())
        problem = checkOverlaps(program);
    if (!problem.empty())
        return problem;
    if (eh.e_entry > 0xFFFFFF)
        return format("its entry point $%llx lies outside the 68000's 16 MB address space",
                      static_cast<unsigned long long>(eh.e_entry));
    program.entry = static_cast<uint32_t>(eh.e_entry);
    // 68000 instructions lie at even addresses; a fetch from an odd one raises an address error.
    if (program.entry & 1)
        return format("its entry point $%06x is odd", program.entry);
    // Left until nothing can fail any more: missing symbols or line information do not stop a
    // program from loading.
    readSymbols(h.elf, program);
    readLineSections(h.elf, program);
    return {};
}

Program rawProgram(std::vector<uint8_t> bytes, uint32_t address, uint32_t entry) {
    Program p;
    Segment s;
    s.address = address;
    // The size must be taken before the next line moves the bytes away.
    s.memorySize = static_cast<uint32_t>(bytes.size());
    s.bytes = std::move(bytes);
    p.segments.push_back(std::move(s));
    p.entry = entry;
    return p;
}

} // namespace korvo::run
