#!/usr/bin/python3
"""Writes core/pinyin_table.inc: the pinyin syllables and the GBK-indexed syllable numbers.

Source: the Unihan readings of Debian's unicode-data package
(/usr/share/unicode/Unihan_Readings.txt.bz2).  Each character gets one reading, tones stripped
and u-umlaut written "v":

- The 3755 common characters (GB 2312 level 1, codes B0A1 to D7F9) are filed in pinyin order,
  by syllable and tone, each under its usual reading.  Of the readings Unihan gives a
  character, the one that keeps that order with its neighbours is taken (长 between 常 and
  偿 reads "chang", 都 between 痘 and 督 reads "du", 地 among 低 ... 弟 reads "di").  Where
  several readings fit, the one most frequent in the kHanyuPinlu counts wins.
- The filing reading gives way to the reading most frequent in running text (kHanyuPinlu)
  where the counts are large enough to trust (100 or more in all) and the filing reading
  stands for less than a tenth of them: 了 reads "le", not "liao"; 还 "hai", not "huan";
  什 "shen"; 曾 "ceng".  Three characters keep a named reading (USUAL) because the counts
  mislead for words and names: 都 counts the adverb dou, yet names read "du" (首都, 成都);
  著 is counted with the traditional form of 着; 钥 has too few counts and files under an
  archaic reading.
- Every other character takes its first kMandarin reading; when that syllable is not one of
  the table's syllables, its other readings (kMandarin, kXHC1983, kTGHZ2013, kHanyuPinyin,
  kHanyuPinlu, in that order) are tried.
A character without a usable reading keeps 0 and is later copied unchanged.

Run once after changing the syllable list; the output is committed, so the build does not
need the source package:
    /usr/bin/python3 tools/pinyin/gen_pinyin_table.py [Unihan_Readings.txt.bz2] > core/pinyin_table.inc
"""
import bz2
import re
import sys
import unicodedata

# Slots 1..393: the syllables in alphabetical order.  Slot 394 stays empty; 395..405 are the
# syllables that were added later and keep their slots.
ALPHABETICAL = """
a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu ca cai can
cang cao ce ceng cha chai chan chang chao che chen cheng chi chong chou chu chuai chuan chuang
chui chun chuo ci cong cou cu cuan cui cun cuo da dai dan dang dao de deng di dian diao die
ding diu dong dou du duan dui dun duo e en er fa fan fang fei fen feng fou fu ga gai gan
gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo ha hai han hang hao he
hei hen heng hong hou hu hua huai huan huang hui hun huo ji jia jian jiang jiao jie jin jing
jiong jiu ju juan jue jun ka kai kan kang kao ke ken keng kong kou ku kua kuai kuan kuang kui
kun kuo la lai lan lang lao le lei leng li lian liang liao lie lin ling liu long lou lu luan
lun luo lve ma mai man mang mao me mei men meng mi mian miao mie min ming miu mo mou mu na nai
nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu nong nu nuan nuo nve o ou pa
pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu qi qia qian qiang qiao qie
qin qing qiong qiu qu quan que qun ran rang rao re ren reng ri rong rou ru ruan rui run ruo sa
sai san sang sao se sen seng sha shai shan shang shao she shen sheng shi shou shu shua shuai
shuan shuang shui shun shuo si song sou su suan sui sun suo ta tai tan tang tao te teng ti
tian tiao tie ting tong tou tu tuan tui tun tuo wa wai wan wang wei wen weng wo wu xi xia xian
xiang xiao xie xin xing xiong xiu xu xuan xue xun ya yan yang yao ye yi yin ying yo yong you
yu yuan yue yun za zai zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe zhen zheng
zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zuan zui zun zuo
""".split()
LATER = "ei m n dia cen nou jv qv xv lv nv".split()

KEYS = ["kMandarin", "kXHC1983", "kTGHZ2013", "kHanyuPinyin", "kHanyuPinlu"]


TONES = {"\u0304": 1, "\u0301": 2, "\u030c": 3, "\u0300": 4}


def tone(reading):
    """The tone number of a reading with tone marks: 1 to 4, 5 for the neutral tone."""
    for c in unicodedata.normalize("NFD", reading):
        if c in TONES:
            return TONES[c]
    return 5


def order_key(syl, t):
    """Sort key of the level-1 filing: u-umlaut after u and before ua, uan, ue ...; then tone."""
    return (syl.replace("v", "u\x01"), t)


def pinlu_counts(value):
    out = {}
    for v in value.split():
        m = re.fullmatch(r"(.+)\((\d+)\)", v)
        if m:
            out[(syllable(m.group(1)), tone(m.group(1)))] = int(m.group(2))
    return out


def level1_readings(found, number):
    """The reading of each level-1 character by its place in the pinyin filing (see above)."""
    chars = []
    for lead in range(0xB0, 0xD8):
        for trail in range(0xA1, 0xFF):
            try:
                c = bytes([lead, trail]).decode("gb2312")
            except UnicodeDecodeError:
                continue
            keys = found.get(ord(c), {})
            counts = pinlu_counts(keys.get("kHanyuPinlu", ""))
            cands = {}
            for key in KEYS:
                for r in readings(key, keys.get(key, "")):
                    syl = syllable(r)
                    if syl in number:
                        cands.setdefault((syl, tone(r)), counts.get((syl, tone(r)), 0))
            chars.append((lead, trail, cands))
    # Fewest breaks of the order along the filing; ties go to the more frequent reading.
    INF = float("inf")
    prev = {None: (0, 0)}
    back = []
    for lead, trail, cands in chars:
        cur, ptr = {}, {}
        for cand, count in (cands.items() if cands else [(None, 0)]):
            best, arg = (INF, 0), None
            for p, (breaks, freq) in prev.items():
                brk = breaks + (1 if p is not None and cand is not None and order_key(*p) > order_key(*cand) else 0)
                score = (brk, freq - count)
                if score < best:
                    best, arg = score, p
            cur[cand], ptr[cand] = best, arg
        back.append(ptr)
        prev = cur
    cand = min(prev, key=lambda k: prev[k])
    out = {}
    for (lead, trail, _), ptr in zip(reversed(chars), reversed(back)):
        if cand is not None:
            out[(lead, trail)] = cand[0]
        cand = ptr[cand]
    return out


# Named readings of level-1 characters where neither the filing nor the counts give the
# reading a name or a word needs (see above).
USUAL = {"都": "du", "著": "zhu", "钥": "yao"}


def by_running_text(level1, found, number):
    """Lets the reading most frequent in running text replace a filing reading it rarely has
    (only by a syllable the table has)."""
    out = {}
    for (lead, trail), syl in level1.items():
        c = bytes([lead, trail]).decode("gb2312")
        counts = {}
        for (s, _), n in pinlu_counts(found.get(ord(c), {}).get("kHanyuPinlu", "")).items():
            counts[s] = counts.get(s, 0) + n
        total = sum(counts.values())
        if c in USUAL:
            syl = USUAL[c]
        elif total >= 100:
            top = max(counts, key=lambda s: (counts[s], s))
            if counts.get(syl, 0) * 10 < total and top in number:
                syl = top
        out[(lead, trail)] = syl
    return out


def syllable(reading):
    """A reading without tone marks, u-umlaut as v, lower case."""
    d = unicodedata.normalize("NFD", reading.lower()).replace("u\u0308", "v")
    d = "".join(c for c in d if unicodedata.category(c) != "Mn")
    return d if re.fullmatch(r"[a-z]+", d) else ""


def readings(key, value):
    if key in ("kMandarin",):
        return value.split()
    if key in ("kHanyuPinlu",):
        return [re.sub(r"\(\d+\)$", "", v) for v in value.split()]
    out = []  # "page.position:reading,reading ..."
    for part in value.split():
        out.extend(part.split(":", 1)[-1].split(","))
    return out


def main():
    assert len(ALPHABETICAL) == 393 and ALPHABETICAL == sorted(ALPHABETICAL)
    slots = ALPHABETICAL + [""] + LATER
    assert len(slots) == 405 and len(set(slots)) == 405
    number = {s: i + 1 for i, s in enumerate(slots) if s}

    source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/Unihan_Readings.txt.bz2"
    found = {}
    with bz2.open(source, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cp, key, value = line.rstrip("\n").split("\t", 2)
            if key in KEYS:
                found.setdefault(int(cp[2:], 16), {})[key] = value

    index = [0] * (126 * 191)
    level1 = by_running_text(level1_readings(found, number), found, number)
    for cp, keys in found.items():
        try:
            code = chr(cp).encode("gbk")
        except UnicodeEncodeError:
            continue
        if len(code) != 2 or code[0] < 0x81 or code[1] < 0x40 or code[0] in (0xA2, 0xA3, 0xA6):
            continue
        if (code[0], code[1]) in level1:
            index[(code[0] - 0x81) * 191 + (code[1] - 0x40)] = number[level1[(code[0], code[1])]]
            continue
        for key in KEYS:
            hits = [number[s] for s in map(syllable, readings(key, keys.get(key, ""))) if s in number]
            if hits:
                index[(code[0] - 0x81) * 191 + (code[1] - 0x40)] = hits[0]
                break

    out = sys.stdout
    out.write("// Generated by tools/pinyin/gen_pinyin_table.py from the Unihan readings; do not edit.\n")
    out.write("// %d of %d codes have a syllable.\n\n" % (sum(1 for v in index if v), len(index)))
    out.write("static const char *const pinyin_syllables[406] = {\n    nullptr,")
    for i, s in enumerate(slots):
        out.write("%s\"%s\"," % ("\n    " if i % 10 == 0 else " ", s))
    out.write("\n};\n\n")
    out.write("static const unsigned short pinyin_index[%d] = {\n" % len(index))
    for i in range(0, len(index), 16):
        out.write("    " + ", ".join(str(v) for v in index[i:i + 16]) + ",\n")
    out.write("};\n")


if __name__ == "__main__":
    main()
