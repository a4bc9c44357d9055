/*
 * Holds the fixed table of business menus and their commands, which callers read through a single
 * accessor.
 */
#include "base/menutree.h"

namespace lk {

const QVector<MenuGroup>& businessMenus()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and callers share one table. The last value of each command is disabledByDesign:
    // s_sfmcsz starts out disabled, while N16 does not need a right to be usable.
    static const QVector<MenuGroup> menus = {
        {"m_jcsjgl",
         "基础数据管理",
         {{"s_fjxxgl", "房屋信息管理", true},
          {"s_sfmcsz", "收费名称设置", true},
          {"s_fkxxdj", "用户信息登记", true},
          {"N16", "业主信息登记", false},
          {"s_qtcssz", "所属区域/其它参数设置", true},
          {"s_dyxxsz", "打印信息设置", true}}},
        {"m_fjydgl", "房屋预租管理", {{"s_fjyd", "房屋预租管理", true}}},
        {"m_fjsfgl",
         "房屋收费管理",
         {{"s_czxzgl", "出租续租退租收费管理", true},
          {"N7", "统一抄表管理", false},
          {"N17", "财务收支管理", false},
          {"N3", "欠款/还款管理", false},
          {"N5", "欠款金额查询", false}}},
        {"m_cxgl",
         "查询管理",
         {{"s_sfhzcx", "收费汇总查询", true},
          {"s_sfmxcx", "收费明细查询", true},
          {"s_bjxx", "到期报警信息", true},
          {"s_fjczqkcx", "房间出租情况查询", true},
          {"s_fjczlscx", "房间出租历史记录查询", true},
          {"s_sdcx", "水电收费查询", true},
          {"N15", "当前押金查询", false}}},
        {"m_xtcshgl", "系统初始化管理", {{"s_xtcsh", "系统初始化", true}}},
        {"m_xtwh",
         "系统维护",
         {{"s_czygl", "操作记帐员管理", true}, {"s_sqgl", "操作授权管理", true}, {"s_sjbf", "数据备份恢复", true}}},
    };
    return menus;
}

}  // namespace lk
