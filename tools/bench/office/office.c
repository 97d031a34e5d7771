/* The office workload: a second CPU-bound 68000 program for korvo-bench, of
 * another shape than the main workload. It keeps a small ledger the way a
 * business program of the 1980s would: records in linked lists kept in name
 * order, a command stream read by a state machine, a fixed-point matrix
 * routine on 16-bit multiplies (MULS), CRC-16 checks of the records and the
 * text, and string work (compares, searches, case folding, sorting).
 *
 * Freestanding C: no library, no 32-bit multiply or divide (the compiler
 * would call a runtime routine for them), nothing that depends on pointer
 * sizes or struct layout, so that the same file built for the host gives the
 * same checksum (office_pass). Every pass starts from the same state and
 * ends with the same checksum.
 */
#include <stdint.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef int16_t s16;
typedef uint32_t u32;
typedef int32_t s32;

/* Keeps the marked functions as real calls, so that the workload includes the cost of calling,
   passing arguments and returning. */
#define NOINLINE __attribute__((noinline))

/* ---- small helpers ---- */

static u16 lcg;
/* A 16-bit congruential generator that runs through all 65536 values before it repeats. The state
   is shared, so adding, dropping or moving a single call changes all later data and the checksum.
   The seed 0x1234 gives 0x5373 first. */
static NOINLINE u16 next_random(void)
{
    lcg = (u16)(lcg * 31421u + 6927u);
    return lcg;
}

/* Rotates by 7 bits before mixing in the value, so the order of the folds counts: fold(1, 2) is
   128 ^ 2 = 130. */
static u32 fold(u32 h, u32 v)
{
    return ((h << 7) | (h >> 25)) ^ v;
}

/* ---- strings ---- */

static NOINLINE int str_compare(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    /* Compared as unsigned bytes, so the sign of the result does not depend on whether char is
       signed on the target. */
    return (u8)*a - (u8)*b;
}

static char upper(char c)
{
    return c >= 'a' && c <= 'z' ? (char)(c - 32) : c;
}

static NOINLINE int str_compare_folded(const char *a, const char *b)
{
    for (;;) {
        char x = upper(*a++), y = upper(*b++);
        /* Equal characters go on unless both are the final 0, where the difference is 0. */
        if (x != y || !x)
            return (u8)x - (u8)y;
    }
}

static NOINLINE void str_copy(char *d, const char *s)
{
    while ((*d++ = *s++) != 0)
        ;
}

static NOINLINE int str_length(const char *s)
{
    const char *p = s;
    while (*p)
        p++;
    return (int)(p - s);
}

/* Position of needle in hay, or -1. */
static NOINLINE int str_find(const char *hay, const char *needle)
{
    /* The inner loop cannot pass the end of hay, as its final 0 differs from any character of
       needle still to be matched. An empty hay gives -1 even for an empty needle. */
    for (int i = 0; hay[i]; i++) {
        int k = 0;
        while (needle[k] && hay[i + k] == needle[k])
            k++;
        if (!needle[k])
            return i;
    }
    return -1;
}

/* ---- CRC-16 (CCITT, polynomial 0x1021), bitwise and by table ---- */

static u16 crc_table[256];

static NOINLINE u16 crc16_bitwise(u16 crc, const u8 *p, int n)
{
    while (n--) {
        /* Each byte enters at the top and leaves bit by bit; a 1 shifted out brings in the
           polynomial. */
        crc ^= (u16)(*p++ << 8);
        for (int k = 0; k < 8; k++)
            crc = (crc & 0x8000) ? (u16)((crc << 1) ^ 0x1021) : (u16)(crc << 1);
    }
    return crc;
}

/* Entry i is the CRC of the single byte i from a start of 0, so entry 1 is 0x1021. The table must
   be built before the first call of crc16. */
static NOINLINE void crc16_make_table(void)
{
    for (int i = 0; i < 256; i++) {
        u8 b = (u8)i;
        crc_table[i] = crc16_bitwise(0, &b, 1);
    }
}

static NOINLINE u16 crc16(u16 crc, const u8 *p, int n)
{
    /* The top byte of the CRC and the next data byte together pick the entry that replaces eight
       single shifts, with the same result as crc16_bitwise. */
    while (n--)
        crc = (u16)((crc << 8) ^ crc_table[(u8)((crc >> 8) ^ *p++)]);
    return crc;
}

/* ---- the ledger: records in linked lists ---- */

#define NAME_SIZE 12
#define RECORDS 200

struct record {
    struct record *next;
    u16 id;
    s16 quantity;
    s32 balance;
    char name[NAME_SIZE];
};

/* The records live here for the whole pass. Moving one only relinks it, so each is on the ledger
   or the archive and nothing is freed. */
static struct record pool[RECORDS];
static int pool_used;
static struct record *ledger;   /* in name order */
static struct record *archive;  /* records taken off the ledger */

static const char *const syllables[16] = {"ka", "ro", "mi", "te", "su", "no", "ba", "le",
                                          "vo", "di", "pa", "ru", "ze", "go", "fi", "an"};

static NOINLINE void make_name(char *name)
{
    /* One draw gives the whole name: bit 0 the number of parts, then four bits for each syllable
       from bit 4 up. 0x5373 gives three parts, 7, 3 and 5: "Leteno". */
    u16 r = next_random();
    int parts = 2 + (r & 1);
    name[0] = 0;
    for (int i = 0; i < parts; i++) {
        const char *s = syllables[(r >> (4 + 4 * i)) & 15];
        int n = str_length(name);
        str_copy(name + n, s);
    }
    name[0] = upper(name[0]);
}

/* Inserts r in name order (ties by id). */
static NOINLINE void insert_sorted(struct record **list, struct record *r)
{
    /* link points at the pointer to be changed, the list head or some next field, so inserting at
       the front or into an empty list needs no case of its own. */
    struct record **link = list;
    while (*link) {
        int c = str_compare((*link)->name, r->name);
        if (c > 0 || (c == 0 && (*link)->id > r->id))
            break;
        link = &(*link)->next;
    }
    r->next = *link;
    *link = r;
}

static NOINLINE struct record *find_id(struct record *list, u16 id)
{
    for (; list; list = list->next)
        if (list->id == id)
            return list;
    return 0;
}

static NOINLINE struct record *unlink_id(struct record **list, u16 id)
{
    /* The record keeps its old next pointer when it is taken out, so the caller must link it anew
       before walking on from it. */
    for (struct record **link = list; *link; link = &(*link)->next) {
        if ((*link)->id == id) {
            struct record *r = *link;
            *link = r->next;
            return r;
        }
    }
    return 0;
}

/* Turns the links round in place. The old head becomes the tail, so the caller must store the
   returned head or lose the rest of the list. */
static NOINLINE struct record *reverse(struct record *list)
{
    struct record *done = 0;
    while (list) {
        struct record *next = list->next;
        list->next = done;
        done = list;
        list = next;
    }
    return done;
}

static NOINLINE int count(const struct record *list)
{
    int n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

/* The record's fields as bytes, in a fixed order, for the CRC. */
static NOINLINE u16 record_crc(u16 crc, const struct record *r)
{
    /* Built with shifts, high byte first, so that byte order and struct padding do not reach the
       CRC. All 12 name bytes go in, which is why names are cleared before they are written. */
    u8 b[8 + NAME_SIZE];
    b[0] = (u8)(r->id >> 8);
    b[1] = (u8)r->id;
    b[2] = (u8)((u16)r->quantity >> 8);
    b[3] = (u8)r->quantity;
    b[4] = (u8)((u32)r->balance >> 24);
    b[5] = (u8)((u32)r->balance >> 16);
    b[6] = (u8)((u32)r->balance >> 8);
    b[7] = (u8)r->balance;
    for (int i = 0; i < NAME_SIZE; i++)
        b[8 + i] = (u8)r->name[i];
    return crc16(crc, b, sizeof b);
}

static NOINLINE u16 list_crc(const struct record *list)
{
    /* The CRC runs on from record to record, so it changes with their order as well as their
       contents; an empty list gives 0xFFFF. */
    u16 crc = 0xFFFF;
    for (; list; list = list->next)
        crc = record_crc(crc, list);
    return crc;
}

static NOINLINE void build_ledger(void)
{
    pool_used = 0;
    ledger = 0;
    archive = 0;
    for (int i = 0; i < RECORDS; i++) {
        struct record *r = &pool[pool_used++];
        for (int k = 0; k < NAME_SIZE; k++)
            r->name[k] = 0;
        make_name(r->name);
        /* The ids run from 100 to 1493 in steps of 7, and write_commands uses the same formula to
           name records that exist. */
        r->id = (u16)(100 + i * 7);
        r->quantity = (s16)(next_random() & 0x3FF);
        /* Ranges from -8192 to 24575, so some balances start below zero. */
        r->balance = (s32)(next_random() & 0x7FFF) - 0x2000;
        insert_sorted(&ledger, r);
    }
}

/* ---- the command stream and its state machine ---- */

static char commands[4000];

static NOINLINE char *put_number(char *p, u16 v)
{
    char digits[6];
    int n = 0;
    /* The digits come out lowest first and are then copied backwards. The loop runs at least once,
       so 0 is written as "0". */
    do {
        digits[n++] = (char)('0' + v % 10);
        v = (u16)(v / 10);
    } while (v);
    while (n)
        *p++ = digits[--n];
    return p;
}

/* Lines such as "add 212 -35", "Move 450", "NAME 121 Karo", "sum", "# note". */
static NOINLINE void write_commands(void)
{
    static const char *const verbs[6] = {"add", "ADD", "move", "name", "sum", "# note"};
    char *p = commands;
    /* The 40 bytes kept free hold the last line and the final 0; the longest, such as "name 1493
       Leteno" with its line end, takes 17. */
    while (p < commands + sizeof commands - 40) {
        u16 r = next_random();
        const char *verb = verbs[r % 6];
        while (*verb)
            *p++ = *verb++;
        /* The remainder picks the form as well as the verb: below 4 an id follows, below 2 also an
           amount, and 3 adds a new name. */
        if (r % 6 < 4) {
            *p++ = ' ';
            p = put_number(p, (u16)(100 + ((r >> 4) % RECORDS) * 7));
            if (r % 6 < 2) {
                *p++ = ' ';
                if (r & 0x8000)
                    *p++ = '-';
                p = put_number(p, (u16)((r >> 3) & 0x1FF));
            } else if (r % 6 == 3) {
                *p++ = ' ';
                make_name(p);
                p += str_length(p);
            }
        }
        *p++ = '\n';
    }
    *p = 0;
}

enum state { START, VERB, GAP1, NUMBER1, GAP2, SIGN, NUMBER2, WORD, COMMENT };

struct totals {
    s32 sum;
    u16 moved;
    u16 renamed;
    u16 unknown;
    u16 lines;
};

static NOINLINE void execute(struct totals *t, const char *verb, u16 a, s16 b, const char *word)
{
    t->lines++;
    /* Only add is matched in either case, as the stream holds both "add" and "ADD"; the other
       verbs must be in lower case. */
    if (!str_compare_folded(verb, "add")) {
        struct record *r = find_id(ledger, a);
        if (r) {
            r->balance += b;
            /* The shift rounds down, not towards zero: an amount of -35 takes 5 from the quantity. */
            r->quantity = (s16)(r->quantity + (b >> 3));
        } else {
            /* With the stream of write_commands the id does exist, but its record lies in the
               archive at this point. */
            t->unknown++;
        }
    } else if (!str_compare(verb, "move")) {
        /* between the ledger and the archive, both ways */
        struct record *r = unlink_id(&ledger, a);
        if (r) {
            r->next = archive;
            archive = r;
        } else if ((r = unlink_id(&archive, a)) != 0) {
            insert_sorted(&ledger, r);
        }
        /* Counts the command, whether or not a record was found. */
        t->moved++;
    } else if (!str_compare(verb, "name")) {
        /* The record leaves the list before its name changes and is inserted again after, or the
           ledger would lose its order. One in the archive is neither renamed nor counted. */
        struct record *r = unlink_id(&ledger, a);
        if (r) {
            for (int k = 0; k < NAME_SIZE; k++)
                r->name[k] = 0;
            for (int k = 0; k < NAME_SIZE - 1 && word[k]; k++)
                r->name[k] = word[k];
            insert_sorted(&ledger, r);
            t->renamed++;
        }
    } else if (!str_compare(verb, "sum")) {
        /* Adds the balances as they stand at this line of the stream, so each sum depends on the
           adds and moves before it. */
        for (struct record *r = ledger; r; r = r->next)
            t->sum += r->balance;
    } else {
        t->unknown++;
    }
}

static NOINLINE void run_commands(struct totals *t)
{
    enum state st = START;
    char verb[8], word[16];
    int nv = 0, nw = 0;
    u16 a = 0, b = 0;
    int negative = 0;
    for (const char *p = commands; *p; p++) {
        char c = *p;
        switch (st) {
        case START:
            /* Clears what the last line left; the first character then falls through to VERB,
               which stores it. */
            nv = nw = 0;
            a = b = 0;
            negative = 0;
            if (c == '#') {
                st = COMMENT;
                break;
            }
            st = VERB;
            /* fall through */
        case VERB:
            if (c == ' ') {
                verb[nv] = 0;
                st = GAP1;
            } else if (c == '\n') {
                verb[nv] = 0;
                execute(t, verb, 0, 0, "");
                st = START;
            } else if (nv < 7) {
                /* Seven characters and the final 0 fill verb; any further ones are dropped. */
                verb[nv++] = c;
            }
            break;
        case GAP1:
        case NUMBER1:
            if (c >= '0' && c <= '9') {
                a = (u16)(a * 10 + (c - '0'));
                st = NUMBER1;
            } else if (c == ' ') {
                st = GAP2;
            } else if (c == '\n') {
                execute(t, verb, a, 0, "");
                st = START;
            }
            break;
        case GAP2:
            if (c == '-') {
                negative = 1;
                st = SIGN;
                break;
            }
            /* A digit falls through so that NUMBER2 counts it as the first of the amount. Any
               other character starts a word and is stored here. */
            if (c >= '0' && c <= '9') {
                st = NUMBER2;
            } else {
                st = WORD;
                word[nw++] = c;
                break;
            }
            /* fall through */
        case SIGN:
        case NUMBER2:
            if (c >= '0' && c <= '9') {
                b = (u16)(b * 10 + (c - '0'));
                st = NUMBER2;
            } else if (c == '\n') {
                execute(t, verb, a, negative ? (s16)-(s16)b : (s16)b, "");
                st = START;
            }
            break;
        case WORD:
            if (c == '\n') {
                word[nw] = 0;
                execute(t, verb, a, 0, word);
                st = START;
            } else if (nw < 15) {
                word[nw++] = c;
            }
            break;
        case COMMENT:
            if (c == '\n')
                st = START;
            break;
        }
    }
}

/* ---- fixed-point matrices (8.8) on MULS ---- */

#define N 6
typedef s16 matrix[N][N];

static matrix ma, mb, mc;

static s32 muls(s16 a, s16 b)
{
    return (s32)a * b;
}

/* r must be neither a nor b, since their elements are still read while r is filled; matrix_work
   goes through mc for this reason. */
static NOINLINE void matrix_multiply(matrix r, matrix a, matrix b)
{
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++) {
            s32 acc = 0;
            /* The shift by 8 that brings a product back to 8.8 is split: 3 bits before adding, so
               that six products fit in 32 bits, and 5 after. For 1.0 by 1.0, 0x10000 becomes
               0x2000 and then 0x100. */
            for (int k = 0; k < N; k++)
                acc += muls(a[i][k], b[k][j]) >> 3;
            r[i][j] = (s16)(acc >> 5);
        }
}

static NOINLINE u32 matrix_work(void)
{
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++) {
            ma[i][j] = (s16)((next_random() & 0x1FF) - 0x100);
            /* Ones on the diagonal and at most an eighth elsewhere. The diagonal draws no random
               number, which matters for the sequence. */
            mb[i][j] = (s16)(i == j ? 0x100 : (next_random() & 0x3F) - 0x20);
        }
    u32 h = 0;
    int first = 0;
    for (int round = 0; round < 12; round++) {
        matrix_multiply(mc, ma, mb);
        matrix_multiply(ma, mc, mb);
        /* a diagonal that moves one column a round */
        int column = first;
        /* Round 0 starts at column 0, round 1 at column 1, and so on, wrapping at N without a
           division. */
        for (int i = 0; i < N; i++) {
            h = fold(h, (u16)ma[i][column]);
            if (++column == N)
                column = 0;
        }
        if (++first == N)
            first = 0;
    }
    /* points through a 2x2 rotation, with the result clipped */
    s16 x = 0x100, y = 0;
    for (int i = 0; i < 200; i++) {
        /* 0xF6 and 0x47 are about 0.961 and 0.277, a turn of some 16 degrees. Both products are
           formed before x changes; the first step leads from (0x100, 0) to (0xF6, 0x47). */
        s32 nx = muls(x, 0xF6) - muls(y, 0x47);
        s32 ny = muls(x, 0x47) + muls(y, 0xF6);
        x = (s16)(nx >> 8);
        y = (s16)(ny >> 8);
        if (x > 0x7000 || x < -0x7000)
            x = (s16)(x >> 1);
        h = fold(h, (u16)x ^ (u16)((u16)y << 3));
    }
    return h;
}

/* ---- sorting names and text searches ---- */

static const char *names[RECORDS];

static NOINLINE int collect_names(void)
{
    int n = 0;
    /* Stores pointers into the records, not copies. The two lists share the pool, so the names fit
       the array exactly. */
    for (struct record *r = ledger; r; r = r->next)
        names[n++] = r->name;
    for (struct record *r = archive; r; r = r->next)
        names[n++] = r->name;
    return n;
}

/* Shell sort, case-insensitive, of the names in reverse. */
static NOINLINE void sort_names(int n)
{
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; i++) {
            const char *v = names[i];
            int j = i;
            /* Smaller names move towards the end, which gives the falling order. For 200 names the
               gaps are 100, 50, 25, 12, 6, 3 and 1. */
            while (j >= gap && str_compare_folded(names[j - gap], v) < 0) {
                names[j] = names[j - gap];
                j -= gap;
            }
            names[j] = v;
        }
}

static NOINLINE u32 text_work(void)
{
    int n = collect_names();
    sort_names(n);
    u32 h = (u32)n;
    /* A miss is -1 and wraps as unsigned, so two misses fold in 0xFFFFFFF8. The search minds case:
       a leading "Ro" is not found. */
    for (int i = 0; i < n; i += 3)
        h = fold(h, (u32)str_find(names[i], "ro") + 7u * (u32)str_find(names[i], "an"));
    h = fold(h, (u32)str_find(commands, "name 856"));
    h = fold(h, (u32)str_find(commands, "# note\nsum"));
    return h;
}

/* ---- one pass ---- */

uint32_t office_pass(void)
{
    /* Seeding comes first because the ledger, the commands and the matrices draw from one sequence
       in this order. Without it a second pass would end with another checksum. */
    lcg = 0x1234;
    crc16_make_table();
    build_ledger();
    write_commands();
    struct totals t = {0, 0, 0, 0, 0};
    run_commands(&t);
    u32 h = fold(0, (u32)t.sum);
    h = fold(h, t.moved | (u32)t.renamed << 16);
    h = fold(h, t.unknown | (u32)t.lines << 16);
    h = fold(h, list_crc(ledger));
    h = fold(h, list_crc(archive));
    /* The reversed list is checked and then turned back, since text_work collects the names in
       ledger order. */
    ledger = reverse(ledger);
    h = fold(h, list_crc(ledger) ^ (u32)count(ledger) << 16);
    ledger = reverse(ledger);
    /* The first 600 bytes go through the slow CRC and the whole text through the table;
       write_commands fills at least 3960, so both stay within the text. */
    h = fold(h, crc16_bitwise(0xFFFF, (const u8 *)commands, 600));
    h = fold(h, crc16(0, (const u8 *)commands, str_length(commands)));
    h = fold(h, matrix_work());
    h = fold(h, text_work());
    return h;
}
